/*
 * Tests the tabbed page control. It first checks the pure row-wrapping function against a table of
 * widths. It then checks controls built by MakeControl with seven captioned pages: tab geometry,
 * justified wrapping, which row sits next to the page area, and page geometry while hidden. Every
 * control is laid out by an explicit LayoutPages call after resize, so its geometry is valid
 * before it is shown. Only the last test shows the window, and it waits for exposure before
 * sending mouse and key input.
 */
#include "tests/platform/PageControlTest.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "platform/PageControl.h"

using corvantis::TPageControl;
using corvantis::TTabSheet;
using Rows = std::vector<std::vector<int>>;

// Registers the row and width vector types with QMetaType so QTest::addColumn and QFETCH can carry
// them.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Seven captions of differing length; each caption's index is also its page index, and the wrap
// test's QVERIFY2 message looks it up by that index.
const QStringList kCaptions = {
    "All Domains",        "1 Word", "2 Word", "3 Word", "2 Word with Hyphen",
    "3 Word with Hyphen", "Other"};

// Builds a control with one TTabSheet per caption, each holding a QPlainTextEdit client, sized but
// never shown; LayoutPages is called explicitly because a hidden control gets no resize event to
// lay itself out.
std::unique_ptr<TPageControl> MakeControl(int width, int height) {
    auto control = std::make_unique<TPageControl>();
    for (const QString& caption : kCaptions) {
        auto* page = new TTabSheet;
        page->SetClient(new QPlainTextEdit);
        control->AddPage(page, caption);
    }
    control->resize(width, height);
    control->LayoutPages();
    return control;
}

// Returns the largest tab top, which is the top of the row nearest the page area since all tabs
// sit above the display rect; an empty control gives 0.
int BottomRowTop(const TPageControl& control) {
    int top = 0;
    for (int i = 0; i < control.PageCount(); ++i) top = std::max(top, control.TabRect(i).top());
    return top;
}

}  // namespace

// Each expected row lists tab indices in order; a row keeps filling while the summed widths stay
// within available, e.g. 60+30=90 fits in 100 but adding 60 makes 150, so tab 2 starts a new row.
// A tab wider than the row, or any tab when available is 0, gets a row of its own rather than
// being dropped.
void PageControlTest::wrapTabRows_data() {
    QTest::addColumn<std::vector<int>>("widths");
    QTest::addColumn<int>("available");
    QTest::addColumn<Rows>("rows");
    QTest::addRow("no tabs") << std::vector<int>{} << 100 << Rows{};
    QTest::addRow("all fit") << std::vector<int>{30, 30, 30} << 100 << Rows{{0, 1, 2}};
    QTest::addRow("exact fit") << std::vector<int>{50, 50} << 100 << Rows{{0, 1}};
    QTest::addRow("one pixel over") << std::vector<int>{50, 51} << 100 << Rows{{0}, {1}};
    QTest::addRow("three rows") << std::vector<int>{60, 30, 60, 60, 20} << 100
                                << Rows{{0, 1}, {2}, {3, 4}};
    QTest::addRow("tab wider than a row")
        << std::vector<int>{20, 150, 20} << 100 << Rows{{0}, {1}, {2}};
    QTest::addRow("zero width") << std::vector<int>{20, 20} << 0 << Rows{{0}, {1}};
}

void PageControlTest::wrapTabRows() {
    QFETCH(std::vector<int>, widths);
    QFETCH(int, available);
    QFETCH(Rows, rows);
    QVERIFY(corvantis::WrapTabRows(widths, available) == rows);
}

void PageControlTest::tabsWrapIntoJustifiedRowsWhenTheyDoNotFit_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wraps");
    QTest::addRow("wide") << 2000 << false;
    QTest::addRow("window width") << 420 << true;
    QTest::addRow("narrow") << 200 << true;
}

// For each width, tabs must stay inside the control, above the page area and free of overlap, and
// more than one row must appear exactly when the tabs do not fit.
void PageControlTest::tabsWrapIntoJustifiedRowsWhenTheyDoNotFit() {
    QFETCH(int, width);
    QFETCH(bool, wraps);
    const auto control = MakeControl(width, 400);
    QCOMPARE(control->TabRowCount() > 1, wraps);
    for (int i = 0; i < control->PageCount(); ++i) {
        const QRect tab = control->TabRect(i);
        QVERIFY2(tab.left() >= 0 && tab.right() < width, qPrintable(kCaptions[i]));
        QVERIFY(tab.bottom() < control->DisplayRect().top());
        for (int j = 0; j < i; ++j) QVERIFY(!tab.intersects(control->TabRect(j)));
    }
    if (wraps) {
        // Every row is stretched to the full width.
        for (int i = 0; i < control->PageCount(); ++i) {
            // A tab ends its row when it is the last page or the next tab lies on another row;
            // that tab must reach the last pixel column, width - 1.
            const bool lastOfRow =
                i + 1 == control->PageCount() || control->TabRow(i + 1) != control->TabRow(i);
            if (lastOfRow) QCOMPARE(control->TabRect(i).right(), width - 1);
        }
    }
}

void PageControlTest::activeTabsRowMovesNextToThePage() {
    const auto control = MakeControl(300, 400);
    // At 300 pixels the seven tabs need at least two rows, and the initially active page 0 starts
    // in the bottom row, next to the page area.
    QVERIFY(control->TabRowCount() >= 2);
    QCOMPARE(control->TabRect(0).top(), BottomRowTop(*control));

    const int last = control->PageCount() - 1;
    // The last page must lie on another row, or selecting it would prove nothing.
    QVERIFY(control->TabRow(last) != control->TabRow(0));
    const QRect display = control->DisplayRect();
    control->SetActivePageIndex(last);
    QCOMPARE(control->TabRect(last).top(), BottomRowTop(*control));
    // After selecting the last page its row moves down next to the page, and page 0's row moves
    // above it.
    QVERIFY(control->TabRect(0).top() < control->TabRect(last).top());
    // Rows only trade places: the page area stays.
    QCOMPARE(control->DisplayRect(), display);
}

void PageControlTest::pagesFillTheDisplayAreaAlsoWhileHidden() {
    const auto control = MakeControl(500, 400);
    // Resizing after the first layout and laying out again while still hidden must move every page
    // onto the new display rect.
    control->resize(640, 480);
    control->LayoutPages();  // hidden: no resize event has arrived
    for (int i = 0; i < control->PageCount(); ++i) {
        TTabSheet* page = control->Page(i);
        QCOMPARE(page->geometry(), control->DisplayRect());
        QCOMPARE(page->Client()->geometry(), page->rect());
        // Only the active page is visible relative to the control, even though the control itself
        // is not shown.
        QCOMPARE(page->isVisibleTo(control.get()), i == control->ActivePageIndex());
    }
    // The display area widens with the 640-pixel control yet stays above its bottom edge at 480.
    QVERIFY(control->DisplayRect().width() > 600);
    QVERIFY(control->DisplayRect().bottom() < 480);
}

void PageControlTest::clickAndArrowKeysChangeThePage() {
    const auto control = MakeControl(300, 400);
    QSignalSpy changes(control.get(), &TPageControl::Change);
    // Real mouse and key events need an exposed window, hence show and wait.
    control->show();
    QVERIFY(QTest::qWaitForWindowExposed(control.get()));

    // Clicking the centre of tab 4 selects it and shows only its page.
    QTest::mouseClick(control.get(), Qt::LeftButton, {}, control->TabRect(4).center());
    QCOMPARE(control->ActivePageIndex(), 4);
    QVERIFY(control->Page(4)->isVisible());
    QVERIFY(!control->Page(0)->isVisible());

    QTest::keyClick(control.get(), Qt::Key_Right);
    QCOMPARE(control->ActivePageIndex(), 5);
    QTest::keyClick(control.get(), Qt::Key_Left);
    QTest::keyClick(control.get(), Qt::Key_Left);
    QCOMPARE(control->ActivePageIndex(), 3);
    QTest::keyClick(control.get(), Qt::Key_End);
    // End jumps to page 6; Right there changes nothing.
    QTest::keyClick(control.get(), Qt::Key_Right);  // no page after the last
    QCOMPARE(control->ActivePageIndex(), 6);
    // Five changes: the click to 4, Right to 5, two Lefts to 4 and 3, and End to 6; the final
    // Right emits none.
    QCOMPARE(changes.count(), 5);
}
