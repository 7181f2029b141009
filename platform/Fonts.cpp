#include "platform/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace corvantis {
namespace {

constexpr const char* kFontFolders[] = {"/usr/share/wine/fonts/"};

struct Substitute {
    const char* family;
    QStringList files;
};

}  // namespace

void RegisterSubstituteFonts() {
    const Substitute substitutes[] = {
        {"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}},
        {"MS Sans Serif", {"ms_sans_serif.ttf"}},
    };
    const QStringList known = QFontDatabase::families();
    for (const Substitute& substitute : substitutes) {
        if (known.contains(QString::fromLatin1(substitute.family), Qt::CaseInsensitive)) continue;
        for (const char* folder : kFontFolders)
            for (const QString& file : substitute.files) {
                const QString path = QString::fromLatin1(folder) + file;
                if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
            }
    }
}

}  // namespace corvantis
