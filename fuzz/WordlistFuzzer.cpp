// ReadWordlistText on any bytes, against the wordlist line rules read
// literally: the same count, every word found, words that cannot be there
// absent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ascii.h"
#include "base/TextCodec.h"
#include "dictionary/Wordlist.h"
#include "fuzz/FuzzSupport.h"

namespace corvantis {
namespace {

// The words of a wordlist file, one a line, by its rules taken one at a time.
std::vector<std::string> ReadLiterally(std::string_view text) {
    // A Ctrl-Z that opens a line ends the file there.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1A' && (i == 0 || text[i - 1] == '\n')) {
            text = text.substr(0, i);
            break;
        }
    }
    std::vector<std::string> lines;
    if (text.empty()) {
        lines.emplace_back();  // zero bytes are one empty line
    } else {
        // Lines end at LF or CR LF; a line end at the very end opens no line.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t lf = text.find('\n', start);
            std::string_view line = text.substr(
                start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
            if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            lines.emplace_back(line);
            if (lf == std::string_view::npos) break;
            start = lf + 1;
        }
    }
    std::vector<std::string> words;
    std::string scratch;
    for (std::string& line : lines) {
        // Ctrl-Z inside a line ends the word; every other CR is dropped.
        line = line.substr(0, line.find('\x1A'));
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        std::string word(DecodeLine(line, scratch));
        AsciiLowerInPlace(word);
        words.push_back(std::move(word));
    }
    return words;
}

std::string AsciiUpper(std::string text) {
    for (char& c : text) c = AsciiToUpper(c);
    return text;
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> expected = ReadLiterally(text);
    const WordlistLoadResult result = ReadWordlistText(text);
    FUZZ_CHECK(result.Dictionary != nullptr, std::string());
    FUZZ_CHECK(result.Count == static_cast<std::int64_t>(expected.size()),
               "count " + std::to_string(result.Count) + ", lines " +
                   std::to_string(expected.size()) + " of " + fuzz::Quoted(text));

    const std::set<std::string> words(expected.begin(), expected.end());
    std::size_t longest = 0;
    for (const std::string& word : words) {
        longest = std::max(longest, word.size());
        FUZZ_CHECK(result.Dictionary->Contains(word), "missing " + fuzz::Quoted(word));
        FUZZ_CHECK(result.Dictionary->Contains(AsciiUpper(word)),
                   "missing in upper case " + fuzz::Quoted(word));
    }
    FUZZ_CHECK(result.Dictionary->MaxKeyLength() == longest,
               "longest key " + std::to_string(result.Dictionary->MaxKeyLength()) +
                   ", longest word " + std::to_string(longest));

    // No word keeps a CR, a Ctrl-Z or a line end, and no other word may turn up.
    const std::string_view extras[] = {"\r", "\x1A", "\n", "\r\n", "\x01"};
    std::size_t probed = 0;
    for (const std::string& word : words) {
        if (++probed > 32) break;
        if (!word.empty() && words.count(word.substr(1)) == 0) {
            FUZZ_CHECK(!result.Dictionary->Contains(word.substr(1)),
                       "found " + fuzz::Quoted(word.substr(1)));
        }
        for (const std::string_view extra : extras) {
            for (const std::string& probe :
                 {word + std::string(extra), std::string(extra) + word}) {
                if (words.count(probe) != 0) continue;
                FUZZ_CHECK(!result.Dictionary->Contains(probe), "found " + fuzz::Quoted(probe));
            }
        }
    }
    return 0;
}
