#pragma once
// The folder of the running program file, where both programs look for
// help.txt and the default wordlists whatever the working folder is, and
// the folders of a user's and a machine's own default wordlists, which
// come first.

#include <filesystem>
#include <vector>

namespace corvantis {

// Empty when the system cannot tell (no /proc).
std::filesystem::path ProgramFolder();

// The folders of the user's and the machine's settings, in the order they
// are searched, as the XDG base directory rules give them:
// $XDG_CONFIG_HOME/corvantis (~/.config/corvantis when unset), then each
// folder of $XDG_CONFIG_DIRS with /corvantis (/etc/xdg/corvantis when
// unset), then /etc/corvantis, each once. A relative folder in either
// variable is passed over, as those rules ask (a relative
// $XDG_CONFIG_HOME counts as unset); so is ~/.config when HOME is unset
// or relative.
std::vector<std::filesystem::path> ConfigFolders();

// The same from the variables' values (nullptr: unset).
std::vector<std::filesystem::path> ConfigFolders(const char* configHome, const char* home,
                                                 const char* configDirs);

}  // namespace corvantis
