#pragma once
// The folder of the running program file, where both programs look for
// help.txt and the default wordlists whatever the working folder is.

#include <filesystem>

namespace corvantis {

// Empty when the system cannot tell (no /proc).
std::filesystem::path ProgramFolder();

}  // namespace corvantis
