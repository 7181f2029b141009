// NameReader on hostile names against the reading read literally
// (tests/support/ReferenceReading.h), and ReadingModel on hostile files.
//
// Input: a flags byte, then
//   - names (flag bit 0 clear): user words, LF-separated, up to a NUL, then
//     the names, one a line (LF). The model is built once from a few words
//     (letters, a word beyond ASCII). Every name's reading must equal the
//     reference's (names of up to 200 bytes), be the same when read again, hold no empty token, and
//     give back the name's letters and digits (ASCII lower-cased) when its
//     spaces are taken out; no token mixes digits with anything else.
//   - a model file (bit 0 set): the rest is taken as a file's bytes, after
//     the bytes of a good model when bit 1 is set (so that damage deep in a
//     file comes up, not only in its header) with the input's bytes written
//     over it from a position the next two bytes give. It must be refused
//     with a message, or taken and then read names without fault.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileText.h"
#include "dictionary/HashTrie.h"
#include "fuzz/FuzzSupport.h"
#include "reading/ModelBuilder.h"
#include "reading/NameReader.h"
#include "reading/ReadingModel.h"
#include "tests/support/ReferenceReading.h"

namespace corvantis {
namespace {

const std::string& ModelBytes() {
    static const std::string bytes = [] {
        ModelSources sources;
        sources.CountedWords = {{"best", 900}, {"deal", 800},     {"deals", 300}, {"a", 5000},
                                {"in", 4000},  {"the", 9000},     {"bes", 2},     {"tdeal", 1},
                                {"ray", 200},  {"innovation", 50}};
        sources.RankedWords = {"the", "of", "bern", "shop", "online", "bücher", "welt", "x"};
        sources.ListedWords = {"huddlestone", "zz"};
        sources.CharacterWords = {"best", "deal",       "shop",    "online", "bücher",
                                  "welt", "innovation", "raybern", "store",  "the"};
        return BuildReadingModel(sources, ModelBuildSettings{});
    }();
    return bytes;
}

const ReadingModel& Model() {
    static const std::unique_ptr<ReadingModel> model = ReadingModel::FromBytes(ModelBytes());
    return *model;
}

constexpr std::size_t kLiteralMaxBytes = 200;

void CheckReading(const NameReader& reader, const reference::ReferenceReader& literal,
                  std::string_view name) {
    std::string reading;
    reader.AppendReading(name, reading);
    // The literal reading costs n^2 a name: held to it up to a length that
    // has every kind of token and cut, longer names to the other checks.
    if (name.size() <= kLiteralMaxBytes) {
        const std::string expected = literal.Read(name);
        FUZZ_CHECK(reading == expected, "name " + fuzz::Quoted(name) + "\nread " +
                                            fuzz::Quoted(reading) + "\nliterally " +
                                            fuzz::Quoted(expected));
    }
    std::string again = "x";
    reader.AppendReading(name, again);
    FUZZ_CHECK(again == "x" + reading, "a second reading of " + fuzz::Quoted(name) + " differs");

    std::string kept;
    for (const char c : name) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const auto b = static_cast<unsigned char>(lower);
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0x80) kept += lower;
    }
    std::string joined;
    std::size_t tokenStart = 0;
    for (std::size_t i = 0; i <= reading.size(); ++i) {
        if (i < reading.size() && reading[i] != ' ') {
            joined += reading[i];
            continue;
        }
        const std::string_view token = std::string_view(reading).substr(tokenStart, i - tokenStart);
        FUZZ_CHECK(!token.empty() || reading.empty(), "an empty token in " + fuzz::Quoted(reading));
        const bool digits = !token.empty() && token.front() >= '0' && token.front() <= '9';
        for (const char c : token)
            FUZZ_CHECK((c >= '0' && c <= '9') == digits,
                       "a token mixes digits in " + fuzz::Quoted(reading));
        tokenStart = i + 1;
    }
    FUZZ_CHECK(joined == kept, "the reading " + fuzz::Quoted(reading) + " of " +
                                   fuzz::Quoted(name) + " does not give back " +
                                   fuzz::Quoted(kept));
}

void FuzzNames(fuzz::InputReader& input) {
    std::string rest(input.Rest());
    const std::size_t nul = rest.find('\0');
    const std::string words = nul == std::string::npos ? std::string() : rest.substr(0, nul);
    const std::string names = nul == std::string::npos ? rest : rest.substr(nul + 1);
    TStringHashTrie dictionary;
    std::vector<std::string> userWords;
    for (const std::string_view word : fuzz::Split(words, '\n')) {
        std::string lowered(word);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        dictionary.Add(lowered, nullptr);
        userWords.push_back(lowered);
    }
    const TStringHashTrie* dictionaries[] = {&dictionary, nullptr, nullptr};
    const NameReader reader(Model(), dictionaries);
    const reference::ReferenceReader literal(Model(), userWords);
    for (const std::string_view name : fuzz::Split(names, '\n'))
        CheckReading(reader, literal, name);
}

void FuzzModelFile(fuzz::InputReader& input, std::uint8_t flags) {
    std::string bytes;
    if (flags & 2) {
        bytes = ModelBytes();
        const std::size_t at = (std::size_t{input.Byte()} << 8 | input.Byte()) * 97 % bytes.size();
        const std::string_view patch = input.Rest();
        bytes.replace(at, std::min(patch.size(), bytes.size() - at), patch);
        if (flags & 4) bytes.resize(bytes.size() - bytes.size() * (flags >> 4) / 16);
    } else {
        bytes = std::string(input.Rest());
    }
    std::unique_ptr<ReadingModel> model;
    try {
        model = ReadingModel::FromBytes(bytes, "fuzz.model");
    } catch (const FileError& error) {
        FUZZ_CHECK(std::string_view(error.what()).starts_with("is "),
                   std::string("an unexpected message: ") + error.what());
        return;
    }
    const NameReader reader(*model, {});
    std::string reading;
    for (const std::string_view name : {"bestdeal", "rayberninnovation", "bücherwelt365", "a-b"})
        reader.AppendReading(name, reading);
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvantis::fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.Byte();
    if (flags & 1) {
        corvantis::FuzzModelFile(input, flags);
    } else {
        corvantis::FuzzNames(input);
    }
    return 0;
}
