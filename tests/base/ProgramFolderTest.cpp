// Where a user's and a machine's default wordlists are looked for, from
// the XDG variables as given (no test reads this machine's environment).

#include <gtest/gtest.h>

#include "base/ProgramFolder.h"

namespace corvantis {
namespace {

TEST(ConfigFolders, FollowTheXdgVariablesThenTheMachinesFolders) {
    using Folders = std::vector<std::filesystem::path>;
    // Each row passes XDG_CONFIG_HOME, HOME and XDG_CONFIG_DIRS as raw strings, with nullptr for
    // an unset variable. It lists the expected folders in order: the user's folder, then the
    // XDG_CONFIG_DIRS folders (or /etc/xdg), then /etc/corvantis.
    const struct {
        const char* what;
        const char* configHome;
        const char* home;
        // An empty XDG_CONFIG_DIRS gives /etc/xdg, the same as nullptr, as the second row shows. A
        // trailing slash, as in /opt/b/, still yields /opt/b/corvantis.
        const char* configDirs;
        Folders folders;
    } cases[] = {
        {"nothing set but HOME",
         nullptr,
         "/home/ann",
         nullptr,
         {"/home/ann/.config/corvantis", "/etc/xdg/corvantis", "/etc/corvantis"}},
        {"XDG_CONFIG_HOME before HOME",
         "/data/cfg",
         "/home/ann",
         "",
         {"/data/cfg/corvantis", "/etc/xdg/corvantis", "/etc/corvantis"}},
        {"a relative XDG_CONFIG_HOME counts as unset",
         "cfg",
         "/home/ann",
         nullptr,
         {"/home/ann/.config/corvantis", "/etc/xdg/corvantis", "/etc/corvantis"}},
        {"every XDG_CONFIG_DIRS entry in turn, relative and empty ones passed over",
         "/h/.config",
         nullptr,
         "/opt/a:rel::/opt/b/",
         {"/h/.config/corvantis", "/opt/a/corvantis", "/opt/b/corvantis", "/etc/corvantis"}},
        {"each folder once",
         "/etc",
         nullptr,
         "/etc:/etc/xdg",
         {"/etc/corvantis", "/etc/xdg/corvantis"}},
        {"no HOME, nor a relative one",
         nullptr,
         "home",
         "/etc/xdg",
         {"/etc/xdg/corvantis", "/etc/corvantis"}},
    };
    // In the "each folder once" row, /etc gives /etc/corvantis and /etc/xdg gives
    // /etc/xdg/corvantis. Both the /etc entry from XDG_CONFIG_DIRS and the final /etc/corvantis
    // repeat the first folder, so only two folders remain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConfigFolders(c.configHome, c.home, c.configDirs), c.folders);
    }
}

}  // namespace
}  // namespace corvantis
