#pragma once
// The reading model: the known words with their costs, the character model
// that prices a token no list holds, and the settings of the search, as one
// file that the build derives from word-frequency data (ModelBuilder.h) and
// the batch tool maps at start.
//
// A cost is a negative natural logarithm of a probability in hundredths
// (a word met once in 20,000 costs about 990).
//
// File layout, little-endian, each part at a multiple of 8 bytes:
//
//   ModelHeader   magic "CVRMODEL", format version, the sizes of the parts,
//                 the search settings, a checksum of everything after it
//   filter        FilterBlocks 64-bit blocks       (WordCosts.h)
//   slots         SlotCount WordCostEntry          (WordCosts.h)
//   characters    kCharacterCells 8-bit costs      (CharacterClass below)
//   text          TextBytes bytes of word text
//
// Trust: a file is taken only when its size, magic, version, part sizes
// and checksum agree, and when every slot's word lies within the text and
// is no longer than kMaxWordBytes; so a damaged, cut short or foreign file
// is refused with a message, and no later read goes past what it holds.
//
// Cost: mapping copies nothing; the checks read the file once (some 12 MB,
// under 10 ms: bench_reading). The pages stay shared with the page cache.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading/WordCosts.h"

namespace corvantis {

inline constexpr char kModelMagic[8] = {'C', 'V', 'R', 'M', 'O', 'D', 'E', 'L'};
inline constexpr std::uint32_t kModelVersion = 1;
// The file the batch tool looks for beside its program.
inline constexpr const char* kReadingModelFileName = "reading.model";

// The search's settings, in hundredths of a nat like every cost.
struct SearchSettings {
    // Added to the character cost of every token that no list holds.
    std::int32_t UnknownToken = 300;
    // Added to every token of one byte, and of two.
    std::int32_t OneByteToken = 300;
    std::int32_t TwoByteToken = 200;
    // Added to every token.
    std::int32_t EveryToken = 100;
    // The cost of a word of the user's wordlists that the model lacks.
    std::int32_t UserWord = 1500;
};

struct ModelHeader {
    char Magic[8];
    std::uint32_t Version;
    std::uint32_t HeaderBytes;
    std::uint64_t FileBytes;
    std::uint64_t Checksum;  // of the bytes after the header
    std::uint32_t FilterBlocks;
    std::uint32_t SlotCount;
    std::uint32_t TextBytes;
    std::uint32_t CharacterCells;
    SearchSettings Search;
    std::uint32_t Spare;
};
static_assert(sizeof(ModelHeader) == 72);

// Characters as the character model sees them: 0 the edge of a token (before
// its first byte, after its last), 1 to 26 the letters, 27 any byte above
// 127. The model prices a byte after the three before it (edges standing in
// for bytes before the token's start), and the end after the last three.
inline constexpr int kCharacterClasses = 28;
inline constexpr int kCharacterOrder = 4;
inline constexpr std::size_t kCharacterCells =
    kCharacterClasses * kCharacterClasses * kCharacterClasses * kCharacterClasses;

// REQUIRES: byte is a lower-case ASCII letter or above 127.
constexpr int CharacterClass(unsigned char byte) { return byte >= 0x80 ? 27 : byte - 'a' + 1; }
// The cell of class d after a, b, c.
constexpr std::size_t CharacterCell(int a, int b, int c, int d) {
    return ((static_cast<std::size_t>(a) * kCharacterClasses + b) * kCharacterClasses + c) *
               kCharacterClasses +
           d;
}

// A checksum of 64-bit words: fast enough to read a whole model at start.
std::uint64_t ModelChecksum(std::string_view bytes);

class ReadingModel {
public:
    // Maps and checks the file. Throws FileError naming it when it cannot
    // be read or is no model of this version: "is not a reading model",
    // "is a reading model of another version (...)", "is damaged (...)";
    // std::bad_alloc when memory runs out.
    static std::unique_ptr<ReadingModel> Open(const std::filesystem::path& file);
    // The same checks over bytes in memory (kept by the model).
    static std::unique_ptr<ReadingModel> FromBytes(std::string bytes,
                                                   const std::filesystem::path& name = {});
    ~ReadingModel();
    ReadingModel(const ReadingModel&) = delete;
    ReadingModel& operator=(const ReadingModel&) = delete;

    const WordCosts& Words() const { return m_words; }
    // In tenths of a nat (not hundredths: a byte a cell keeps the table in
    // cache), at most 25.5.
    std::span<const std::uint8_t> Characters() const { return m_characters; }
    const SearchSettings& Search() const { return m_search; }

private:
    ReadingModel() = default;
    void Check(const std::filesystem::path& name);

    const char* m_bytes = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
    std::vector<std::uint64_t> m_owned;  // FromBytes: the bytes, 8-aligned
    WordCosts m_words;
    std::span<const std::uint8_t> m_characters;
    SearchSettings m_search;
};

}  // namespace corvantis
