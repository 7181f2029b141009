#include "app/AppIcon.h"

#include <QIcon>

// The resources live in this static library; their registration must be
// referenced, or the linker leaves them out.
static void InitCorvantisResources() { Q_INIT_RESOURCE(corvantis); }

namespace corvantis {

QIcon ApplicationIcon() {
    InitCorvantisResources();
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/corvantis-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace corvantis
