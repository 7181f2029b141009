/*
 * Builds the program's folder and the process's working folder as Qt strings ending in "/". When
 * the base lookup returns an empty path, Qt's application folder is used.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include "base/ProgramFolder.h"

namespace corvantis {
namespace {

QString WithSeparator(QString folder) {
    // Adds a slash only when one is missing: "/usr/bin" becomes "/usr/bin/", and "/" stays "/".
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

}  // namespace

QString ProgramFolderText() {
    const std::filesystem::path folder = ProgramFolder();
    if (folder.empty()) return WithSeparator(QCoreApplication::applicationDirPath());
    return WithSeparator(QFile::decodeName(folder.c_str()));
}

void SetWorkingFolder(const QString& folder) { QDir::setCurrent(folder); }

QString WorkingFolder() { return WithSeparator(QDir::currentPath()); }

}  // namespace corvantis
