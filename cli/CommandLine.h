#pragma once
// The command line of corvantis-classify: options in the "--name VALUE" or
// "--name=VALUE" form, any number of FILEs ("-" at most once), "--" ending
// the options.
// A value is taken as it stands, so "--min-word1-length -5" works. One
// table describes every option: the parser reads it, and the usage text,
// the manual's and the completion's checks are made from it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "classify/ClassifierSettings.h"
#include "cli/BatchJob.h"
#include "output/OutputRecords.h"

namespace corvantis {

// A command line that cannot be carried out: unknown option, missing value,
// standard input named twice, a --jobs value that is not a thread count, a
// --format that is unknown or given with --output-dir, an --origin that is
// no domain name or given without --zone, a --collation that ICU does not
// know.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxJobs = 256;
// The least --memory: enough for a few chunks in flight and a useful sort.
inline constexpr std::uint64_t kMinimumMemoryBudget = std::uint64_t{16} << 20;

struct CommandLineOptions {
    // --wordlist1..3; empty: the slot's default file next to the program.
    std::array<std::optional<std::string>, 3> WordlistFiles;
    ClassifierSettingsText SettingsText;
    std::optional<std::string> OutputDir;
    // --format; absent: TSV. Only for standard output.
    std::optional<StreamFormat> Format;
    bool Words = false;
    bool Reading = false;
    // In the order given; none, or "-": standard input.
    std::vector<std::string> DomainFiles;
    // 0: the number of cores.
    int Jobs = 0;
    // The input is a DNS zone master file.
    bool Zone = false;
    // --origin: each zone's name until it gives its own.
    std::optional<std::string> Origin;
    // Directory mode: bytes of sort records held at once (--memory), and
    // where sorted runs go when they do not fit (--temp-dir).
    std::optional<std::uint64_t> MemoryBudget;
    std::optional<std::string> TempDir;
    // --collation: the locale the lists are sorted in.
    std::optional<std::string> Collation;
    // A statistics block for each file, before the one of the whole.
    bool Verbose = false;
    // --progress or --no-progress, the last one given.
    ProgressRequest ShowProgress = ProgressRequest::Auto;
    bool Help = false;
    bool Version = false;
};

// What an option's value is, for the usage text and for completion.
enum class OptionValue {
    None,    // a switch
    File,    // a file name
    Folder,  // a folder name
    Number,  // a whole number, as the limit boxes read it
    Choice,  // one of a fixed set of words
    Text,    // anything else
};

struct OptionDescription {
    std::string_view Name;  // "--jobs"
    OptionValue Value;
    std::string_view ValueName;  // "N" in "--jobs N"; empty for a switch
    // The option's lines in the usage text, "\n" between them.
    std::string_view Help;
    // Stores the value (empty for a switch). Throws UsageError.
    void (*Apply)(CommandLineOptions& options, std::string_view value);
    std::string_view ShortName = {};  // "-h" for "--help"; empty for most
};

// Every option, in the order the usage text lists them.
std::span<const OptionDescription> CommandLineOptionTable();

// Throws UsageError.
CommandLineOptions ParseCommandLine(int argc, const char* const* argv);

std::string UsageText();

// What the options ask to be done: defaults filled in (the jobs from the
// cores, the memory budget from the machine's memory).
BatchJob JobFromOptions(const CommandLineOptions& options);

// 1 GiB or half of the physical memory, whichever is smaller.
std::uint64_t DefaultMemoryBudget();

}  // namespace corvantis
