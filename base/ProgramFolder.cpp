/*
 * Finds the running program's folder through /proc/self/exe, and builds the settings search list
 * from the XDG variables. The default is used where a variable is missing, and every folder that
 * is relative or already listed is dropped.
 */
#include "base/ProgramFolder.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace corvantis {
namespace {

// An unset or empty variable counts as unset.
std::string_view Value(const char* variable) {
    return variable ? std::string_view(variable) : std::string_view();
}

}  // namespace

std::filesystem::path ProgramFolder() {
    std::error_code error;
    // An error, such as a system without /proc, yields an empty path.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::vector<std::filesystem::path> ConfigFolders() {
    return ConfigFolders(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                         std::getenv("XDG_CONFIG_DIRS"));
}

std::vector<std::filesystem::path> ConfigFolders(const char* configHome, const char* home,
                                                 const char* configDirs) {
    std::vector<std::filesystem::path> folders;
    // Only absolute bases are kept, each at its first position. For example,
    // XDG_CONFIG_DIRS="/etc/xdg:/etc/xdg" adds one folder.
    const auto add = [&folders](const std::filesystem::path& base) {
        if (!base.is_absolute()) return;
        std::filesystem::path folder = base / "corvantis";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    };

    // A relative value is no value: the default stands in for it.
    if (const std::filesystem::path user = Value(configHome); user.is_absolute()) {
        add(user);
    } else {
        // When HOME is unset, this is the relative ".config", which add drops.
        add(std::filesystem::path(Value(home)) / ".config");
    }

    std::string_view system = Value(configDirs);
    if (system.empty()) system = "/etc/xdg";
    while (!system.empty()) {
        // Splits on colons. An empty piece, as in "/opt::/srv", is not absolute and is dropped; a
        // trailing colon leaves an empty rest that ends the loop.
        const std::size_t colon = system.find(':');
        add(system.substr(0, colon));
        system = colon == std::string_view::npos ? std::string_view() : system.substr(colon + 1);
    }
    // Dropped as a duplicate when XDG_CONFIG_DIRS already contained "/etc".
    add("/etc");
    return folders;
}

}  // namespace corvantis
