#pragma once
// The desktop shell's "open": hands a file or an address to whatever program
// the desktop uses for it. The result is not looked at; a target nothing can
// open shows nothing of the program's own.

#include <QString>

namespace corvantis {

class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    // target: a file name (resolved against workingDirectory when relative)
    // or an address; workingDirectory may be empty.
    virtual void Open(const QString& target, const QString& workingDirectory) = 0;
};

// Opens through QDesktopServices.
class DesktopShellOpener final : public IShellOpener {
public:
    void Open(const QString& target, const QString& workingDirectory) override;
};

}  // namespace corvantis
