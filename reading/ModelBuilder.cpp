/*
 * Turns word lists into the bytes of a reading model. Each word is normalised, takes its cost in
 * nats from the first source that holds it, and is stored in hundredths through WordCostsBuilder.
 * A separate 4-gram model over character classes prices bytes in tenths. Both go into one body of
 * 8-byte-aligned arrays, behind a header that holds their sizes, the search settings and the
 * body's checksum.
 */
#include "reading/ModelBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace corvantis {
namespace {

constexpr std::size_t RoundUp8(std::size_t n) { return (n + 7) / 8 * 8; }

std::uint16_t CostOf(double nats) {
    // Hundredths of a nat, clamped to what 16 bits hold: 3.456 gives 346, and a negative cost
    // gives 0.
    const double hundredths = std::round(nats * 100.0);
    return static_cast<std::uint16_t>(std::clamp(hundredths, 0.0, 65535.0));
}

template <typename T>
void AppendRaw(std::string& out, const T* items, std::size_t count) {
    out.append(reinterpret_cast<const char*>(items), count * sizeof(T));
    // Zero padding makes the next array start at a multiple of 8 bytes into the string.
    out.append(RoundUp8(out.size()) - out.size(), '\0');
}

// The 4-gram costs, every cell filled: lower orders first, each order's
// probability the discounted count of its own plus what the discount set
// free times the order below.
std::vector<std::uint8_t> CharacterCosts(const std::vector<std::string>& words,
                                         const ModelBuildSettings& settings) {
    constexpr int n = kCharacterClasses;
    // counts[k]: of each class after a context of k classes.
    std::vector<std::vector<double>> counts(kCharacterOrder);
    std::size_t cells = n;
    // counts[k] holds n to the power k+1 cells, one for each class after each context of k
    // classes.
    for (int k = 0; k < kCharacterOrder; ++k, cells *= n) counts[k].assign(cells, 0.0);
    std::vector<int> classes;
    for (const std::string& raw : words) {
        const std::string word = ModelWord(raw);
        if (word.empty()) continue;
        // Class 0 marks the word's edge: kCharacterOrder-1 of it before the first byte and one
        // after the last. This way every byte and the word's end are counted with a full context.
        classes.assign(kCharacterOrder - 1, 0);
        for (const char c : word) classes.push_back(CharacterClass(static_cast<unsigned char>(c)));
        classes.push_back(0);
        for (std::size_t i = kCharacterOrder - 1; i < classes.size(); ++i) {
            std::size_t cell = static_cast<std::size_t>(classes[i]);
            std::size_t scale = n;
            for (int k = 0; k < kCharacterOrder; ++k) {
                counts[k][cell] += 1.0;
                if (k + 1 < kCharacterOrder) {
                    // Each older class is added as the next higher digit in base n, so the newest
                    // class is the lowest digit and the oldest is the highest.
                    cell += static_cast<std::size_t>(classes[i - k - 1]) * scale;
                    scale *= n;
                }
            }
        }
    }
    // p[k][context * n + d], the context of k classes, its oldest first.
    std::vector<std::vector<double>> p(kCharacterOrder);
    double total = 0;
    for (int d = 0; d < n; ++d) total += counts[0][d];
    p[0].resize(n);
    // Adding half a count to every class keeps each unigram probability above zero, so no cost is
    // infinite.
    for (int d = 0; d < n; ++d) p[0][d] = (counts[0][d] + 0.5) / (total + 0.5 * n);
    std::size_t contexts = n;
    for (int k = 1; k < kCharacterOrder; ++k, contexts *= n) {
        p[k].resize(contexts * n);
        for (std::size_t context = 0; context < contexts; ++context) {
            // The context without its oldest class.
            const std::size_t shorter = context % (contexts / n);
            const double* below = &p[k - 1][shorter * n];
            const double* seen = &counts[k][context * n];
            double sum = 0;
            int kinds = 0;
            for (int d = 0; d < n; ++d) {
                sum += seen[d];
                kinds += seen[d] > 0;
            }
            double* out = &p[k][context * n];
            for (int d = 0; d < n; ++d) {
                // A context never seen takes the order below unchanged. Example with counts 3 and
                // 1 and Discount 0.75: the classes keep 2.25/4 and 0.25/4, and 1.5/4 times the
                // order below goes to every class.
                out[d] = sum == 0 ? below[d]
                                  : std::max(seen[d] - settings.Discount, 0.0) / sum +
                                        settings.Discount * kinds / sum * below[d];
            }
        }
    }
    std::vector<std::uint8_t> costs(kCharacterCells);
    for (std::size_t cell = 0; cell < kCharacterCells; ++cell) {
        // Tenths of a scaled nat, clamped to a byte: p = 0.1 gives 2.303 × 1.25 × 10 ≈ 28.8,
        // stored as 29.
        const double tenths =
            std::round(-std::log(p[kCharacterOrder - 1][cell]) * settings.CharacterScale * 10.0);
        costs[cell] = static_cast<std::uint8_t>(std::clamp(tenths, 0.0, 255.0));
    }
    return costs;
}

}  // namespace

std::string ModelWord(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII capitals are lowered, and lower-case letters and every byte from 0x80 up are kept.
        // Any other byte, such as a digit or an apostrophe, drops the whole word.
        if (byte >= 'A' && byte <= 'Z') {
            out += static_cast<char>(byte - 'A' + 'a');
        } else if ((byte >= 'a' && byte <= 'z') || byte >= 0x80) {
            out += c;
        } else {
            return {};
        }
    }
    if (out.size() > kMaxWordBytes) return {};
    return out;
}

std::string BuildReadingModel(const ModelSources& sources, const ModelBuildSettings& settings) {
    // Each word's cost in nats, by the first source that holds it.
    std::unordered_map<std::string, double> costs;
    std::vector<const std::string*> order;
    const auto take = [&](std::string word, double nats) {
        if (word.empty()) return;
        // emplace keeps an existing entry, so the first source that holds a word sets its cost.
        // Node keys do not move when the map rehashes, so the pointers in order stay valid.
        const auto [it, fresh] = costs.emplace(std::move(word), nats);
        if (fresh) order.push_back(&it->first);
    };
    double allCounts = 0;
    for (const auto& [word, count] : sources.CountedWords) allCounts += static_cast<double>(count);
    for (const auto& [word, count] : sources.CountedWords) {
        // Words with count 0 are skipped, which keeps the log away from zero. Example: 10 of 1000
        // costs ln 100 × 1.05 ≈ 4.84 nats.
        if (count > 0)
            take(ModelWord(word),
                 -std::log(static_cast<double>(count) / allCounts) * settings.WordScale);
    }
    for (std::size_t rank = 0; rank < sources.RankedWords.size(); ++rank) {
        // Using rank + 1 puts the most common word at ln 1 = 0, so it costs RankOffset. The tenth
        // word costs RankOffset + RankSlope × ln 10.
        const double nats =
            settings.RankOffset + settings.RankSlope * std::log(static_cast<double>(rank + 1));
        take(ModelWord(sources.RankedWords[rank]), nats * settings.WordScale);
    }
    for (const std::string& word : sources.ListedWords) take(ModelWord(word), settings.ListedCost);

    WordCostsBuilder words;
    // Words are added in first-seen order, so the output does not depend on the map's iteration
    // order.
    for (const std::string* word : order) words.Add(*word, CostOf(costs[*word]));
    const WordCostsBuilder::Built built = words.Build();
    const std::vector<std::uint8_t> characters = CharacterCosts(sources.CharacterWords, settings);

    std::string body;
    AppendRaw(body, built.Blocks.data(), built.Blocks.size());
    AppendRaw(body, built.Slots.data(), built.Slots.size());
    AppendRaw(body, characters.data(), characters.size());
    AppendRaw(body, built.Text.data(), built.Text.size());

    ModelHeader header{};
    std::memcpy(header.Magic, kModelMagic, sizeof kModelMagic);
    header.Version = kModelVersion;
    header.HeaderBytes = sizeof header;
    header.FileBytes = sizeof header + body.size();
    header.Checksum = ModelChecksum(body);
    header.FilterBlocks = static_cast<std::uint32_t>(built.Blocks.size());
    header.SlotCount = static_cast<std::uint32_t>(built.Slots.size());
    header.TextBytes = static_cast<std::uint32_t>(built.Text.size());
    header.CharacterCells = static_cast<std::uint32_t>(kCharacterCells);
    header.Search = settings.Search;
    std::string file(reinterpret_cast<const char*>(&header), sizeof header);
    file += body;
    return file;
}

}  // namespace corvantis
