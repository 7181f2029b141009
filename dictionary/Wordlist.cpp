#include "dictionary/Wordlist.h"

#include <cstring>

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

}  // namespace

WordlistLoadResult ReadWordlistText(std::string_view text) {
    WordlistLoadResult result;
    result.Dictionary = std::make_unique<TStringHashTrie>();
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
            result.Dictionary->Add(std::string_view(), nullptr);
            result.Count = CheckedAdd(result.Count, 1);
            break;
        }
        const void* lf = pos < size ? std::memchr(text.data() + pos, '\n', size - pos) : nullptr;
        const std::size_t lineEnd =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : size;
        result.Dictionary->Add(TakeWord(text.substr(pos, lineEnd - pos), word, scratch), nullptr);
        result.Count = CheckedAdd(result.Count, 1);
        pos = lf ? lineEnd + 1 : size;
        firstLine = false;
    }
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

std::string WordlistLabelText(int slotNumber, std::int32_t count) {
    return "Wordlist" + std::to_string(slotNumber) + ": " + std::to_string(count) + " words";
}

}  // namespace corvantis
