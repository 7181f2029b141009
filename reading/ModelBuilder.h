#pragma once
// Derives a reading model (ReadingModel.h) from word lists: words with
// counts, words ranked by how common they are, words known without any
// frequency, and the words a character model learns from. The build runs it
// over packaged data (make_reading_model.cpp); tests run it over a few words.
//
// Costs: a counted word costs -ln(count / all counts); a ranked word that no
// count covers costs RankOffset + RankSlope * ln(rank) (a Zipf law fitted to
// the words that both lists hold); a listed word that neither covers costs
// ListedCost. Known words' costs are then scaled by WordScale, all in nats.
// The character model is a 4-gram model of the training words with
// absolute discounting, each order interpolated with the one below, its
// costs scaled by CharacterScale.
// Words are taken ASCII-lower-cased and only when made of letters and bytes
// above 127 (a reading never holds a digit, hyphen or other sign inside a
// word); others are passed over.
//
// Output: the same sources and settings give the same bytes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reading/ReadingModel.h"

namespace corvantis {

struct ModelSources {
    std::vector<std::pair<std::string, std::uint64_t>> CountedWords;
    // The most common first.
    std::vector<std::string> RankedWords;
    std::vector<std::string> ListedWords;
    std::vector<std::string> CharacterWords;
};

struct ModelBuildSettings {
    double RankOffset = 0.0;
    double RankSlope = 1.467;
    double ListedCost = 15.0;
    double WordScale = 1.05;
    double CharacterScale = 1.25;
    double Discount = 0.75;
    SearchSettings Search;
};

// A word as the model holds it, or empty when it is passed over.
std::string ModelWord(std::string_view word);

// Throws std::bad_alloc.
std::string BuildReadingModel(const ModelSources& sources, const ModelBuildSettings& settings);

}  // namespace corvantis
