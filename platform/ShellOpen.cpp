#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace corvantis {

namespace {

// "C:" is a drive, not a scheme, so a scheme needs two characters at least.
bool IsAddress(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() >= 2;
}

}  // namespace

std::optional<QUrl> ShellOpenUrl(const QString& target, const QString& workingDirectory) {
    if (target.isEmpty()) return std::nullopt;
    QUrl url;
    if (IsAddress(target)) {
        url = QUrl(target, QUrl::StrictMode);
    } else {
        const QDir base = workingDirectory.isEmpty() ? QDir::current() : QDir(workingDirectory);
        // fromLocalFile, not QUrl(path): a "#" or "?" in a file name is part
        // of the name, not a fragment or a query.
        url = QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(target)));
    }
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) return std::nullopt;
    return url;
}

void DesktopShellOpener::Open(const QString& target, const QString& workingDirectory) {
    // The desktop's answer is not looked at: a target nothing can open
    // leaves the program as it was.
    if (const auto url = ShellOpenUrl(target, workingDirectory)) QDesktopServices::openUrl(*url);
}

}  // namespace corvantis
