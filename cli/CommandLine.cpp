#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace corvantis {
namespace {

constexpr std::string_view kUsage =
    "Usage: corvantis-classify [OPTIONS] [DOMAIN_FILE]\n"
    "Sorts the domains of DOMAIN_FILE (standard input when absent or \"-\") by how\n"
    "their name part reads as dictionary words.\n"
    "\n"
    "Without --output-dir, standard output gets \"<Category>\\t<line>\" for each\n"
    "domain in input order and standard error the statistics.\n"
    "\n"
    "  --wordlist1 FILE          wordlist of word 1 (default: wordlist.txt beside\n"
    "                            the program, when it exists)\n"
    "  --wordlist2 FILE          wordlist 2 (default: wordlist2.txt)\n"
    "  --wordlist3 FILE          wordlist 3 (default: wordlist3.txt)\n"
    "  --min-word1-length TEXT   shortest word 1 (default 1)\n"
    "  --max-word1-length TEXT   longest word 1 (default 30)\n"
    "  --min-word2-length TEXT   --max-word2-length TEXT\n"
    "  --min-word3-length TEXT   --max-word3-length TEXT\n"
    "  --extension TEXT          count only domains with this extension\n"
    "  --word2-from-wordlist2    take word 2 from wordlist 2\n"
    "  --word3-from-wordlist3    take word 3 from wordlist 3\n"
    "  --no-sort                 keep the input order in the lists\n"
    "  --output-dir DIR          write the six lists into DIR (created if missing)\n"
    "                            and the statistics to standard output\n"
    "  --jobs N                  worker threads (default: the number of cores)\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n";

int ParseJobs(std::string_view text) {
    int jobs = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, jobs);
    if (text.empty() || ec != std::errc() || ptr != end || jobs < 1 || jobs > kMaxJobs) {
        throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) +
                         ", not '" + std::string(text) + "'");
    }
    return jobs;
}

}  // namespace

CommandLineOptions ParseCommandLine(int argc, const char* const* argv) {
    CommandLineOptions options;
    ClassifierSettingsText& text = options.SettingsText;
    std::optional<std::string> jobsText;

    struct ValueOption {
        std::string_view name;
        std::string* target;
    };
    const ValueOption valueOptions[] = {
        {"--min-word1-length", &text.MinWord1Length},
        {"--max-word1-length", &text.MaxWord1Length},
        {"--min-word2-length", &text.MinWord2Length},
        {"--max-word2-length", &text.MaxWord2Length},
        {"--min-word3-length", &text.MinWord3Length},
        {"--max-word3-length", &text.MaxWord3Length},
        {"--extension", &text.Extension},
    };
    struct OptionalValueOption {
        std::string_view name;
        std::optional<std::string>* target;
    };
    const OptionalValueOption optionalValueOptions[] = {
        {"--wordlist1", &options.WordlistFiles[0]},
        {"--wordlist2", &options.WordlistFiles[1]},
        {"--wordlist3", &options.WordlistFiles[2]},
        {"--output-dir", &options.OutputDir},
        {"--jobs", &jobsText},
    };
    struct Switch {
        std::string_view name;
        bool* target;
        bool value;
    };
    const Switch switches[] = {
        {"--word2-from-wordlist2", &text.Word2FromWordlist2, true},
        {"--word3-from-wordlist3", &text.Word3FromWordlist3, true},
        {"--no-sort", &text.SortOutput, false},
        {"--help", &options.Help, true},
        {"--version", &options.Version, true},
    };

    bool haveDomainFile = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (haveDomainFile) throw UsageError("more than one DOMAIN_FILE: '" + std::string(arg) + "'");
            options.DomainFile = arg;
            haveDomainFile = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        std::optional<std::string_view> inlineValue;
        if (equals != std::string_view::npos) inlineValue = arg.substr(equals + 1);
        const auto takeValue = [&]() -> std::string {
            if (inlineValue) return std::string(*inlineValue);
            if (i + 1 >= argc) throw UsageError("option '" + std::string(name) + "' needs a value");
            return argv[++i];
        };

        const auto named = [&](const auto& option) { return option.name == name; };
        if (const auto* option = std::ranges::find_if(valueOptions, named);
            option != std::end(valueOptions)) {
            *option->target = takeValue();
        } else if (const auto* optional = std::ranges::find_if(optionalValueOptions, named);
                   optional != std::end(optionalValueOptions)) {
            *optional->target = takeValue();
        } else if (const auto* flag = std::ranges::find_if(switches, named);
                   flag != std::end(switches)) {
            if (inlineValue) throw UsageError("option '" + std::string(name) + "' takes no value");
            *flag->target = flag->value;
        } else {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        }
    }

    if (jobsText) options.Jobs = ParseJobs(*jobsText);
    return options;
}

std::string_view UsageText() { return kUsage; }

}  // namespace corvantis
