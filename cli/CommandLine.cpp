#include "cli/CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "base/Errors.h"
#include "base/Threads.h"
#include "classify/Sorting.h"
#include "input/ZoneDomainExtractor.h"

namespace corvantis {
namespace {

constexpr std::string_view kUsageHead =
    "Usage: corvantis-classify [OPTIONS] [FILE...]\n"
    "Sorts the domains of the FILEs, read one after another in the order given\n"
    "(standard input when there is none, or for \"-\"), by how their name part\n"
    "reads as dictionary words.\n"
    "\n"
    "Without --output-dir, standard output gets \"<Category>\\t<line>\" for each\n"
    "domain in input order (see --words and --format) and standard error the\n"
    "statistics of all FILEs together. Input is told by its bytes: gzip, xz,\n"
    "zstd, bzip2, lz4, a zip or tar of one file and UTF-16 are read as the text\n"
    "they hold.\n"
    "\n";

// Where the help column of the usage text starts.
constexpr std::size_t kHelpColumn = 28;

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

// Bytes, or a number with K, M or G (1024, 1024^2, 1024^3), at least 16M.
std::uint64_t ParseMemorySize(std::string_view text) {
    const auto refuse = [&] {
        return UsageError(
            "--memory needs a size of at least 16M (bytes, or with K, M or G), not '" +
            std::string(text) + "'");
    };
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr == text.data()) throw refuse();
    int shift = 0;
    if (ptr != end) {
        if (ptr + 1 != end) throw refuse();
        switch (*ptr) {
            case 'K':
            case 'k':
                shift = 10;
                break;
            case 'M':
            case 'm':
                shift = 20;
                break;
            case 'G':
            case 'g':
                shift = 30;
                break;
            default:
                throw refuse();
        }
    }
    if (value > (UINT64_MAX >> shift)) throw refuse();
    value <<= shift;
    if (value < kMinimumMemoryBudget) throw refuse();
    return value;
}

StreamFormat ParseFormat(std::string_view text) {
    if (const auto format = ParseStreamFormat(text)) return *format;
    throw UsageError("--format needs tsv, csv or jsonl, not '" + std::string(text) + "'");
}

std::string ParseCollation(std::string_view text) {
    std::string locale(text);
    if (locale.empty() || !IsKnownCollationLocale(locale)) {
        throw UsageError(
            "--collation needs a locale that ICU knows, such as root, en_US or "
            "da_DK, not '" +
            locale + "'");
    }
    return locale;
}

std::string ParseOrigin(std::string_view text) {
    bool valid = !text.empty();
    try {
        if (valid) ZoneDomainExtractor probe(text);
    } catch (const Error&) {
        valid = false;
    }
    if (!valid) throw UsageError("--origin needs a domain name, not '" + std::string(text) + "'");
    return std::string(text);
}

using O = CommandLineOptions;
using V = std::string_view;

constexpr OptionDescription kOptions[] = {
    {"--wordlist1", OptionValue::File, "FILE",
     "wordlist of word 1 (default: wordlist.txt in\n"
     "~/.config/corvantis, the machine's settings or\n"
     "beside the program, the first that has it)",
     [](O& o, V v) { o.WordlistFiles[0] = std::string(v); }},
    {"--wordlist2", OptionValue::File, "FILE", "wordlist 2 (default: wordlist2.txt)",
     [](O& o, V v) { o.WordlistFiles[1] = std::string(v); }},
    {"--wordlist3", OptionValue::File, "FILE", "wordlist 3 (default: wordlist3.txt)",
     [](O& o, V v) { o.WordlistFiles[2] = std::string(v); }},
    {"--min-word1-length", OptionValue::Number, "N", "shortest word 1 (default 1)",
     [](O& o, V v) { o.SettingsText.MinWord1Length = v; }},
    {"--max-word1-length", OptionValue::Number, "N", "longest word 1 (default 30)",
     [](O& o, V v) { o.SettingsText.MaxWord1Length = v; }},
    {"--min-word2-length", OptionValue::Number, "N", "shortest word 2 (default 1)",
     [](O& o, V v) { o.SettingsText.MinWord2Length = v; }},
    {"--max-word2-length", OptionValue::Number, "N", "longest word 2 (default 30)",
     [](O& o, V v) { o.SettingsText.MaxWord2Length = v; }},
    {"--min-word3-length", OptionValue::Number, "N", "shortest word 3 (default 1)",
     [](O& o, V v) { o.SettingsText.MinWord3Length = v; }},
    {"--max-word3-length", OptionValue::Number, "N", "longest word 3 (default 30)",
     [](O& o, V v) { o.SettingsText.MaxWord3Length = v; }},
    {"--extension", OptionValue::Text, "TEXT", "count only domains with this extension",
     [](O& o, V v) { o.SettingsText.Extension = v; }},
    {"--word2-from-wordlist2", OptionValue::None, "", "take word 2 from wordlist 2",
     [](O& o, V) { o.SettingsText.Word2FromWordlist2 = true; }},
    {"--word3-from-wordlist3", OptionValue::None, "", "take word 3 from wordlist 3",
     [](O& o, V) { o.SettingsText.Word3FromWordlist3 = true; }},
    {"--no-sort", OptionValue::None, "", "keep the input order in the lists",
     [](O& o, V) { o.SettingsText.SortOutput = false; }},
    {"--words", OptionValue::None, "",
     "add the words found as a last column, e.g.\n"
     "TwoWord<TAB>BestDeal.com<TAB>Best Deal (with\n"
     "--output-dir: to the lines of the five word lists)",
     [](O& o, V) { o.Words = true; }},
    {"--reading", OptionValue::None, "",
     "add what each name most probably reads as, a\n"
     "guess from word frequencies (not a rule), as a\n"
     "last column: TwoWord<TAB>BestDeal.com<TAB>best deal,\n"
     "Other<TAB>rayberninnovation.com<TAB>ray bern\n"
     "innovation (with --output-dir: to the lines of all\n"
     "six lists)",
     [](O& o, V) { o.Reading = true; }},
    {"--format", OptionValue::Choice, "FORMAT",
     "standard output as tsv (the default), csv (a header\n"
     "line, then RFC 4180 records) or jsonl, one JSON\n"
     "object a line: --format jsonl gives\n"
     "{\"category\":\"OneWord\",\"domain\":\"Deal.com\",\n"
     "\"name\":\"Deal\",\"extension\":\"com\"}",
     [](O& o, V v) { o.Format = ParseFormat(v); }},
    {"--idn", OptionValue::None, "",
     "decode \"xn--\" labels to Unicode (UTS #46) before\n"
     "classifying: xn--bcher-kva.de is OneWord Bücher.de\n"
     "when \"bücher\" is a word; --extension рф then\n"
     "matches .xn--p1ai",
     [](O& o, V) { o.SettingsText.DecodeIdn = true; }},
    {"--output-dir", OptionValue::Folder, "DIR",
     "write the six lists into DIR (created if missing)\nand the statistics to standard output; "
     "the\n"
     "six are replaced together or not at all (a\npower cut while they are swapped in can leave\n"
     "some new lists beside some earlier ones); a\nsecond run into DIR waits for the first",
     [](O& o, V v) { o.OutputDir = std::string(v); }},
    {"--collation", OptionValue::Text, "LOCALE",
     "sort the lists as LOCALE does (an ICU name such\n"
     "as da_DK; root: the order of no language in\n"
     "particular), not as LC_ALL, LC_COLLATE or LANG say",
     [](O& o, V v) { o.Collation = ParseCollation(v); }},
    {"--jobs", OptionValue::Number, "N", "worker threads (default: the number of cores)",
     [](O& o, V v) { o.Jobs = ParseJobs(v); }},
    {"--memory", OptionValue::Text, "SIZE",
     "with --output-dir and sorting: hold at most SIZE\nbytes of lines and sort keys (K, M or G "
     "may\n"
     "follow; default: 1G or half the memory, whichever\nis smaller; at least 16M); beyond it, "
     "sorted\n"
     "spill files go to a hidden folder in DIR and are\nmerged",
     [](O& o, V v) { o.MemoryBudget = ParseMemorySize(v); }},
    {"--temp-dir", OptionValue::Folder, "DIR2", "put those spill files into DIR2 instead of DIR",
     [](O& o, V v) { o.TempDir = std::string(v); }},
    {"--zone", OptionValue::None, "",
     "each FILE is a DNS zone master file: the domains\nare the owners of its delegations (NS "
     "records\n"
     "one label below the origin), each once; after\nthe statistics, standard error gets\n"
     "\"Zone lines skipped: N\" and \"Zone names skipped: N\"",
     [](O& o, V) { o.Zone = true; }},
    {"--origin", OptionValue::Text, "NAME",
     "with --zone: the zone's name (as a server's\nconfiguration gives it), for a zone whose SOA\n"
     "owner is \"@\" and that has no $ORIGIN line",
     [](O& o, V v) { o.Origin = ParseOrigin(v); }},
    {"--verbose", OptionValue::None, "",
     "before the statistics of the whole, one block for\neach FILE: its name, a colon, its "
     "statistics",
     [](O& o, V) { o.Verbose = true; }},
    {"--progress", OptionValue::None, "",
     "draw the progress line on standard error even for\n"
     "small input, TERM=dumb, no terminal or standard\n"
     "output on the same terminal (by default it shows\n"
     "on a terminal for input of more than 4 MiB)",
     [](O& o, V) { o.ShowProgress = ProgressRequest::On; }},
    {"--no-progress", OptionValue::None, "", "never show the progress line",
     [](O& o, V) { o.ShowProgress = ProgressRequest::Off; }},
    {"--help", OptionValue::None, "", "show this text", [](O& o, V) { o.Help = true; }, "-h"},
    {"--version", OptionValue::None, "", "show the version", [](O& o, V) { o.Version = true; },
     "-V"},
};

void AppendOption(std::string& text, const OptionDescription& option) {
    std::string head = "  ";
    if (!option.ShortName.empty()) {
        head += option.ShortName;
        head += ", ";
    }
    head += option.Name;
    if (!option.ValueName.empty()) {
        head += ' ';
        head += option.ValueName;
    }
    text += head;
    // A head too long for its column puts the help on the next line.
    std::size_t column = head.size();
    if (column + 1 > kHelpColumn) {
        text += '\n';
        column = 0;
    }
    std::string_view help = option.Help;
    for (;;) {
        const std::size_t end = help.find('\n');
        text.append(kHelpColumn - column, ' ');
        text += help.substr(0, end);
        text += '\n';
        if (end == std::string_view::npos) break;
        help.remove_prefix(end + 1);
        column = 0;
    }
}

}  // namespace

std::span<const OptionDescription> CommandLineOptionTable() { return kOptions; }

CommandLineOptions ParseCommandLine(int argc, const char* const* argv) {
    CommandLineOptions options;
    bool haveStandardInput = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (arg == "-") {
                // It can be read only once.
                if (haveStandardInput) throw UsageError("standard input ('-') named twice");
                haveStandardInput = true;
            }
            options.DomainFiles.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const auto* option = std::ranges::find(kOptions, name, &OptionDescription::Name);
        if (option == std::end(kOptions) && !arg.starts_with("--"))
            option = std::ranges::find(kOptions, arg, &OptionDescription::ShortName);
        if (option == std::end(kOptions))
            throw UsageError("unknown option '" + std::string(arg) + "'");

        if (option->Value == OptionValue::None) {
            if (equals != std::string_view::npos)
                throw UsageError("option '" + std::string(name) + "' takes no value");
            option->Apply(options, {});
        } else if (equals != std::string_view::npos) {
            option->Apply(options, arg.substr(equals + 1));
        } else {
            if (i + 1 >= argc) throw UsageError("option '" + std::string(name) + "' needs a value");
            option->Apply(options, argv[++i]);
        }
    }
    if ((options.MemoryBudget || options.TempDir) && !options.OutputDir) {
        throw UsageError(std::string(options.MemoryBudget ? "--memory" : "--temp-dir") +
                         " applies only with --output-dir");
    }
    if (options.Origin && !options.Zone) throw UsageError("--origin applies only with --zone");
    if (options.Format && options.OutputDir)
        throw UsageError("--format is for standard output; --output-dir writes plain lists");
    return options;
}

std::string UsageText() {
    std::string text(kUsageHead);
    for (const OptionDescription& option : kOptions) AppendOption(text, option);
    return text;
}

std::uint64_t DefaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::uint64_t budget = std::uint64_t{1} << 30;
    if (pages > 0 && pageSize > 0) {
        budget = std::min(
            budget, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2);
    }
    return std::max(budget, kMinimumMemoryBudget);
}

BatchJob JobFromOptions(const CommandLineOptions& options) {
    BatchJob job;
    for (std::size_t slot = 0; slot < job.WordlistFiles.size(); ++slot) {
        if (options.WordlistFiles[slot]) job.WordlistFiles[slot] = *options.WordlistFiles[slot];
    }
    job.Settings = options.SettingsText;
    for (const std::string& file : options.DomainFiles)
        job.DomainFiles.emplace_back(file == "-" ? std::string() : file);
    if (job.DomainFiles.empty()) job.DomainFiles.emplace_back();
    job.Format = options.Zone ? InputFormat::Zone : InputFormat::DomainList;
    job.ZoneOrigin = options.Origin.value_or(std::string());
    job.Jobs = options.Jobs > 0 ? options.Jobs : AvailableCores(kMaxJobs);
    job.RecordFormat = options.Format.value_or(StreamFormat::Tsv);
    job.Words = options.Words;
    job.Reading = options.Reading;
    job.Verbose = options.Verbose;
    job.ShowProgress = options.ShowProgress;
    job.Collation = options.Collation;
    if (options.OutputDir) {
        job.ListFolder = ListFolderOutput{*options.OutputDir,
                                          options.MemoryBudget.value_or(DefaultMemoryBudget()),
                                          options.TempDir.value_or(std::string())};
    }
    return job;
}

}  // namespace corvantis
