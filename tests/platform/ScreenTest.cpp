/*
 * Checks TaskbarRectFromGeometries, which derives a taskbar rectangle from a screen's full and
 * available geometries, against a table with one row per panel layout. The expected ScreenRect
 * values read as left, top, right and bottom edges. No rectangle is expected when the available
 * area loses no height, and top and bottom panels give one rectangle of their summed height, 27 +
 * 48 = 75, at the screen's top.
 */
#include "tests/platform/ScreenTest.h"

#include <QRect>
#include <QTest>

#include "platform/Screen.h"

// Registers the optional ScreenRect with QMetaType so it can be a QTest column.
Q_DECLARE_METATYPE(std::optional<corvantis::ScreenRect>)

void ScreenTest::taskbarFromGeometries_data() {
    QTest::addColumn<QRect>("full");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<std::optional<corvantis::ScreenRect>>("taskbar");
    const QRect screen(0, 0, 1024, 768);
    QTest::addRow("no panel") << screen << screen << std::optional<corvantis::ScreenRect>();
    QTest::addRow("bottom panel") << screen << QRect(0, 0, 1024, 738)
                                  << std::optional(corvantis::ScreenRect{0, 738, 1024, 768});
    QTest::addRow("top panel") << screen << QRect(0, 30, 1024, 738)
                               << std::optional(corvantis::ScreenRect{0, 0, 1024, 30});
    QTest::addRow("left panel takes no height")
        << screen << QRect(48, 0, 976, 768) << std::optional<corvantis::ScreenRect>();
    QTest::addRow("top and bottom panels add up")
        << screen << QRect(0, 27, 1024, 693)
        << std::optional(corvantis::ScreenRect{0, 0, 1024, 75});
    QTest::addRow("screen not at the origin")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 984)
        << std::optional(corvantis::ScreenRect{1920, 984, 3200, 1024});
}

void ScreenTest::taskbarFromGeometries() {
    QFETCH(QRect, full);
    QFETCH(QRect, available);
    QFETCH(std::optional<corvantis::ScreenRect>, taskbar);
    QVERIFY(corvantis::TaskbarRectFromGeometries(full, available) == taskbar);
}
