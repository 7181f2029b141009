#pragma once
// The desktop shell's "open": hands a file or an address to whatever program
// the desktop uses for it. The result is not looked at; a target nothing can
// open shows nothing of the program's own.

#include <QString>
#include <QUrl>
#include <optional>

namespace corvantis {

class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    // target: a file name (resolved against workingDirectory when relative)
    // or an address; workingDirectory may be empty.
    virtual void Open(const QString& target, const QString& workingDirectory) = 0;
};

// What DesktopShellOpener hands to the desktop: an address (a scheme of two
// or more letters, such as "https:") as it is; anything else as a local file,
// a relative name taken against workingDirectory (the current folder when
// that is empty). Nothing for a local file that does not exist, so the
// desktop shows no error of its own either.
std::optional<QUrl> ShellOpenUrl(const QString& target, const QString& workingDirectory);

// Opens through QDesktopServices.
class DesktopShellOpener final : public IShellOpener {
public:
    void Open(const QString& target, const QString& workingDirectory) override;
};

}  // namespace corvantis
