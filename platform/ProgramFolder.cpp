#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace corvantis {
namespace {

QString WithSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

}  // namespace

QString ProgramFolder() { return WithSeparator(QCoreApplication::applicationDirPath()); }

void SetWorkingFolder(const QString& folder) { QDir::setCurrent(folder); }

QString WorkingFolder() { return WithSeparator(QDir::currentPath()); }

}  // namespace corvantis
