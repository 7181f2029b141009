#include "dictionary/Wordlist.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Ascii.h"
#include "base/Errors.h"
#include "base/TextCodec.h"
#include "input/DecodedInput.h"

namespace corvantis {
namespace {

constexpr char kCtrlZ = '\x1A';

// Copies a line without its CRs (a CR before the LF ends nothing and a lone
// CR belongs to no line), ending the word at a Ctrl-Z, lower-cased, and
// decoded on its own. The result views word or scratch.
std::string_view TakeWord(std::string_view line, std::string& word, std::string& scratch) {
    word.clear();
    for (const char ch : line) {
        if (ch == '\r') continue;
        if (ch == kCtrlZ) break;
        word += AsciiToLower(ch);
    }
    return DecodeLine(word, scratch);
}

// A file's words, added to the dictionary in the order of the trie's slots
// (the hash's lowest byte first, then the next): consecutive Adds then reach
// neighbouring nodes and chains instead of random ones, and the keys and
// chains they allocate lie in the order Pack walks them. Equal keys hash
// alike and keep their order in the file, so each keeps its first text.
class WordBatch {
public:
    void Add(std::string_view word) {
        m_words.push_back({m_text.size(), word.size(), SlotOrder(StringHash(word))});
        m_text += word;
    }

    void AddAllTo(TStringHashTrie& dictionary) {
        SortBySlots();
        for (const Word& w : m_words) {
            dictionary.AddWithHash(std::string_view(m_text).substr(w.Begin, w.Size),
                                   SlotOrder(w.Order), nullptr);
        }
    }

private:
    struct Word {
        std::size_t Begin;
        std::size_t Size;
        std::uint32_t Order;
    };

    // The hash's bytes from the lowest (the top node's slot) to the highest;
    // its own inverse.
    static std::uint32_t SlotOrder(std::uint32_t hash) { return __builtin_bswap32(hash); }

    // Stable: a byte at a time from the least significant, by counting.
    void SortBySlots() {
        std::vector<Word> sorted(m_words.size());
        for (int shift = 0; shift < 32; shift += 8) {
            std::size_t starts[257] = {};
            for (const Word& w : m_words) ++starts[((w.Order >> shift) & 0xFFu) + 1];
            for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
            for (const Word& w : m_words) sorted[starts[(w.Order >> shift) & 0xFFu]++] = w;
            m_words.swap(sorted);
        }
    }

    std::string m_text;
    std::vector<Word> m_words;
};

}  // namespace

WordlistLoadResult ReadWordlistText(std::string_view text) {
    WordlistLoadResult result;
    result.Dictionary = std::make_unique<TStringHashTrie>();
    WordBatch batch;
    std::string word;
    std::string scratch;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    bool firstLine = true;
    for (;;) {
        // The end of the file is looked at only after the first line, so
        // every file has at least one (possibly empty) line.
        if (!firstLine && (pos >= size || text[pos] == kCtrlZ)) break;
        if (pos < size && text[pos] == kCtrlZ) {  // Ctrl-Z opening the first line
            batch.Add(std::string_view());
            result.Count = CheckedAdd(result.Count, 1);
            break;
        }
        const void* lf = pos < size ? std::memchr(text.data() + pos, '\n', size - pos) : nullptr;
        const std::size_t lineEnd =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : size;
        batch.Add(TakeWord(text.substr(pos, lineEnd - pos), word, scratch));
        result.Count = CheckedAdd(result.Count, 1);
        pos = lf ? lineEnd + 1 : size;
        firstLine = false;
    }
    batch.AddAllTo(*result.Dictionary);
    result.Dictionary->Pack();
    return result;
}

WordlistLoadResult ReadWordlistFile(const std::filesystem::path& fileName) {
    return ReadWordlistText(ReadDecodedFile(fileName));
}

std::int32_t LoadWordlist(std::unique_ptr<TStringHashTrie>& slot,
                          const std::filesystem::path& fileName) {
    WordlistLoadResult loaded = ReadWordlistFile(fileName);
    slot = std::move(loaded.Dictionary);
    return loaded.Count;
}

const char* DefaultWordlistFileName(int slotNumber) {
    switch (slotNumber) {
        case 1:
            return "wordlist.txt";
        case 2:
            return "wordlist2.txt";
        case 3:
            return "wordlist3.txt";
        default:
            return "";
    }
}

std::optional<std::filesystem::path> DefaultWordlistFile(const std::filesystem::path& folder,
                                                         int slotNumber) {
    std::filesystem::path file = folder / DefaultWordlistFileName(slotNumber);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> DefaultWordlistFile(
    std::span<const std::filesystem::path> folders, int slotNumber) {
    for (const std::filesystem::path& folder : folders) {
        if (std::optional<std::filesystem::path> file = DefaultWordlistFile(folder, slotNumber))
            return file;
    }
    return std::nullopt;
}

std::string WordlistLabelText(int slotNumber, std::int32_t count) {
    return "Wordlist" + std::to_string(slotNumber) + ": " + std::to_string(count) + " words";
}

}  // namespace corvantis
