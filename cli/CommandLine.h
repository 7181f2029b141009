#pragma once
// The command line of corvantis-classify: options in the "--name VALUE" or
// "--name=VALUE" form, at most one DOMAIN_FILE, "--" ending the options.
// A value is taken as it stands, so "--min-word1-length -5" works.

#include "ClassifierSettings.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvantis {

// A command line that cannot be run: unknown option, missing value, more
// than one DOMAIN_FILE, a --jobs value that is not a thread count.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxJobs = 256;

struct CommandLineOptions {
    // --wordlist1..3; empty: the slot's default file next to the program.
    std::array<std::optional<std::string>, 3> WordlistFiles;
    ClassifierSettingsText SettingsText;
    std::optional<std::string> OutputDir;
    // Empty or "-": standard input.
    std::string DomainFile;
    // 0: the number of cores.
    int Jobs = 0;
    bool Help = false;
    bool Version = false;
};

// Throws UsageError.
CommandLineOptions ParseCommandLine(int argc, const char* const* argv);

std::string_view UsageText();

}  // namespace corvantis
