// corvantis-make-reading-model: the build's step that derives the reading
// model from packaged word data (see ModelBuilder.h for what each source
// gives).
//
//   corvantis-make-reading-model --counts FILE --ranked FILE [--listed FILE]
//       [--SETTING VALUE ...] OUTPUT
//
//   --counts  lines "word count" (SymSpell's frequency dictionary)
//   --ranked  a JavaScript array of quoted words, the most common first
//             (popular-english-words' words.js); also what the character
//             model learns from
//   --listed  a pronouncing dictionary: the first field of each line, a
//             variant's "(2)" cut off (CMUdict as pocketsphinx ships it;
//             the build's model has none: they read no name better)
// Each may be given more than once. The settings (--rank-offset,
// --rank-slope, --listed-cost, --word-scale, --character-scale, --discount
// in nats or plain numbers; --unknown-token, --one-byte-token,
// --two-byte-token, --every-token, --user-word in hundredths of a nat)
// default to the values chosen for the shipped model.
// Exit status: 0 written, 1 a file that cannot be read or written, 2 usage.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "reading/ModelBuilder.h"

namespace {

using corvantis::ModelBuildSettings;
using corvantis::ModelSources;

[[noreturn]] void Fail(const std::string& message, int status) {
    std::cerr << "corvantis-make-reading-model: " << message << '\n';
    std::exit(status);
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) Fail(name + ": cannot be read", 1);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) Fail(name + ": cannot be read", 1);
    return text.str();
}

// Calls line(text) for each line, a UTF-8 byte order mark and CRs dropped.
template <typename Line>
void ForEachLine(std::string_view text, Line line) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view one = text.substr(0, end);
        if (one.ends_with('\r')) one.remove_suffix(1);
        line(one);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void ReadCounts(const std::string& name, ModelSources& sources) {
    ForEachLine(ReadFile(name), [&](std::string_view line) {
        const std::size_t gap = line.find_first_of(" \t");
        if (gap == std::string_view::npos) return;
        std::string_view number = line.substr(gap + 1);
        while (!number.empty() && (number.front() == ' ' || number.front() == '\t'))
            number.remove_prefix(1);
        std::uint64_t count = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), count);
        if (error != std::errc() || end == number.data())
            Fail(name + ": no count in line \"" + std::string(line) + "\"", 1);
        sources.CountedWords.emplace_back(std::string(line.substr(0, gap)), count);
    });
}

void ReadRanked(const std::string& name, ModelSources& sources) {
    const std::string text = ReadFile(name);
    // The words stand between single quotes, in order.
    for (std::size_t at = text.find('['); at != std::string::npos;) {
        const std::size_t open = text.find('\'', at);
        if (open == std::string::npos) break;
        const std::size_t close = text.find('\'', open + 1);
        if (close == std::string::npos) Fail(name + ": a quote is not closed", 1);
        sources.RankedWords.push_back(text.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    if (sources.RankedWords.empty()) Fail(name + ": holds no quoted words", 1);
}

void ReadListed(const std::string& name, ModelSources& sources) {
    ForEachLine(ReadFile(name), [&](std::string_view line) {
        std::string_view word = line.substr(0, line.find_first_of(" \t"));
        if (const std::size_t variant = word.find('('); variant != std::string_view::npos)
            word = word.substr(0, variant);
        if (!word.empty()) sources.ListedWords.emplace_back(word);
    });
}

double NumberOf(const std::string& option, const std::string& value) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') Fail(option + " needs a number, not '" + value + "'", 2);
    return number;
}

}  // namespace

int main(int argc, char** argv) {
    ModelSources sources;
    ModelBuildSettings settings;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.starts_with("--")) {
            if (!output.empty()) Fail("more than one OUTPUT", 2);
            output = arg;
            continue;
        }
        if (i + 1 >= argc) Fail(arg + " needs a value", 2);
        const std::string value = argv[++i];
        const auto whole = [&] { return static_cast<std::int32_t>(NumberOf(arg, value)); };
        if (arg == "--counts") {
            ReadCounts(value, sources);
        } else if (arg == "--ranked") {
            ReadRanked(value, sources);
        } else if (arg == "--listed") {
            ReadListed(value, sources);
        } else if (arg == "--rank-offset") {
            settings.RankOffset = NumberOf(arg, value);
        } else if (arg == "--rank-slope") {
            settings.RankSlope = NumberOf(arg, value);
        } else if (arg == "--listed-cost") {
            settings.ListedCost = NumberOf(arg, value);
        } else if (arg == "--word-scale") {
            settings.WordScale = NumberOf(arg, value);
        } else if (arg == "--character-scale") {
            settings.CharacterScale = NumberOf(arg, value);
        } else if (arg == "--discount") {
            settings.Discount = NumberOf(arg, value);
        } else if (arg == "--unknown-token") {
            settings.Search.UnknownToken = whole();
        } else if (arg == "--one-byte-token") {
            settings.Search.OneByteToken = whole();
        } else if (arg == "--two-byte-token") {
            settings.Search.TwoByteToken = whole();
        } else if (arg == "--every-token") {
            settings.Search.EveryToken = whole();
        } else if (arg == "--user-word") {
            settings.Search.UserWord = whole();
        } else {
            Fail("unknown option '" + arg + "'", 2);
        }
    }
    if (output.empty()) Fail("no OUTPUT", 2);
    if (sources.CountedWords.empty() && sources.RankedWords.empty())
        Fail("no --counts and no --ranked: a model needs word frequencies", 2);
    // The ranked list is the broadest of the sources (names, places and
    // words of other languages as Wikipedia has them): the character model
    // learns from it what a token of any kind looks like.
    sources.CharacterWords = sources.RankedWords;

    const std::string model = corvantis::BuildReadingModel(sources, settings);
    const std::string temporary = output + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(model.data(), static_cast<std::streamsize>(model.size()));
        out.close();
        if (!out) Fail(temporary + ": cannot be written", 1);
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0)
        Fail(output + ": cannot be written", 1);
    return 0;
}
