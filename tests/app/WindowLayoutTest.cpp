/*
 * Checks the main window against its design values. These cover each control's parent, position,
 * size, text and check state, the order of the seven pages and their text boxes, the fonts, the
 * program icon, the Tab focus order, and how the page control and text boxes follow a resize. A
 * fresh WindowUnderTest is put in g_window before every test and destroyed after it, so no state
 * carries from one test to the next. Tests that only inspect the layout use Build, which skips the
 * create step. The focus and resize tests use StartShown, and the placement test uses Start so the
 * window stays hidden.
 */
#include "tests/app/WindowLayoutTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "app/AppIcon.h"
#include "platform/Memo.h"
#include "platform/PageControl.h"
#include "tests/app/TestSupport.h"

using testing_support::WindowUnderTest;

namespace {

std::unique_ptr<WindowUnderTest> g_window;

// Stands in for a width in a data row. The test then compares the control's width with its size
// hint rather than with a fixed number.
constexpr int kAutoWidth = -1;  // labels size themselves to their text
// Marks a row with no check state to verify; otherwise 0 means unchecked and 1 means checked.
constexpr int kNotACheckBox = -1;

// Tries button, line edit, label and group box in that order. Any other widget, such as the page
// control, gives the marker text that the data rows expect.
QString ControlText(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* box = qobject_cast<const QGroupBox*>(control)) return box->title();
    return QStringLiteral("<no text>");
}

// The seven text boxes, for checks that every box must pass alike.
const QStringList kMemos = {"Memo1", "Memo2", "Memo3", "Memo4", "Memo5", "Memo6", "Memo7"};

}  // namespace

void WindowLayoutTest::init() { g_window = std::make_unique<WindowUnderTest>(); }

void WindowLayoutTest::cleanup() { g_window.reset(); }

void WindowLayoutTest::controlsAtTheirDesignValues_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("checked");

    // The row tag is the control's object name, because the test looks the control up by that tag.
    const auto row = [](const char* name, const char* parent, int left, int top, int width,
                        int height, const char* text, int checked = kNotACheckBox) {
        QTest::newRow(name) << QString::fromLatin1(parent) << QRect(left, top, width, height)
                            << QString::fromLatin1(text) << checked;
    };
    // Labels are 16 pixels high and take their width from their text, so their rows carry
    // kAutoWidth.
    const auto label = [&row](const char* name, const char* parent, int left, int top,
                              const char* text) {
        row(name, parent, left, top, kAutoWidth, 16, text);
    };

    row("GroupBox4", "Form1", 2, 25, 193, 112, "Corvantis");
    // Button text is compared as stored, so the doubled ampersand is part of the expected value.
    // Qt shows it as one literal & rather than as a shortcut marker.
    row("Button3", "GroupBox4", 13, 21, 166, 25, "Load && Process...");
    row("Button1", "GroupBox4", 13, 52, 166, 25, "Process");
    row("CheckBox1", "GroupBox4", 14, 86, 165, 17, "Sort output", 1);

    row("GroupBox3", "Form1", 2, 143, 193, 290, "Constraints");
    label("Label6", "GroupBox3", 13, 25, "Min word 1 length:");
    row("ebxMinWord1Length", "GroupBox3", 127, 22, 26, 24, "1");
    label("Label7", "GroupBox3", 13, 55, "Max word 1 length:");
    row("ebxMaxWord1Length", "GroupBox3", 127, 52, 26, 24, "30");
    label("Label8", "GroupBox3", 13, 85, "Min word 2 length:");
    row("ebxMinWord2Length", "GroupBox3", 127, 82, 26, 24, "1");
    label("Label9", "GroupBox3", 13, 115, "Max word 2 length:");
    row("ebxMaxWord2Length", "GroupBox3", 127, 112, 26, 24, "30");
    label("Label16", "GroupBox3", 13, 146, "Min word 3 length:");
    row("ebxMinWord3Length", "GroupBox3", 127, 142, 26, 24, "1");
    label("Label17", "GroupBox3", 13, 176, "Max word 3 length:");
    row("ebxMaxWord3Length", "GroupBox3", 127, 172, 26, 24, "30");
    label("Label12", "GroupBox3", 26, 206, "Extension (TLD):");
    row("ebxExtension", "GroupBox3", 127, 202, 54, 24, "");
    row("CheckBox2", "GroupBox3", 13, 229, 169, 33, "Word 2 from Wordlist2", 0);
    row("CheckBox3", "GroupBox3", 13, 256, 169, 28, "Word 3 from Wordlist3", 0);

    row("GroupBox1", "Form1", 2, 439, 193, 176, "Stats");
    label("Label10", "GroupBox1", 13, 18, "Total domains: 0");
    label("Label1", "GroupBox1", 54, 40, "1 word: 0");
    label("Label2", "GroupBox1", 54, 62, "2 word: 0");
    label("Label14", "GroupBox1", 54, 84, "3 word: 0");
    // The escaped backslash puts a literal backslash followed by w into the expected label text.
    label("Label3", "GroupBox1", 24, 106, "2 word \\w h: 0");
    label("Label15", "GroupBox1", 24, 128, "3 word \\w h: 0");
    label("Label11", "GroupBox1", 62, 150, "Other: 0");

    row("GroupBox2", "Form1", 2, 621, 193, 190, "Wordlists");
    row("Button4", "GroupBox2", 13, 23, 132, 25, "Load Wordlist1...");
    row("Button5", "GroupBox2", 13, 54, 132, 25, "Load Wordlist2...");
    row("Button2", "GroupBox2", 14, 85, 132, 25, "Load Wordlist3...");
    label("Label4", "GroupBox2", 14, 120, "Wordlist1: 0 words");
    label("Label5", "GroupBox2", 14, 142, "Wordlist2: 0 words");
    label("Label13", "GroupBox2", 14, 164, "Wordlist3: 0 words");

    row("GroupBox5", "Form1", 2, 817, 193, 63, "");
    row("Button6", "GroupBox5", 12, 21, 75, 25, "Help");
    row("Button7", "GroupBox5", 106, 21, 75, 25, "About");

    // The page control is none of the kinds ControlText reads, so its expected text is the marker
    // string.
    row("PageControl1", "Form1", 198, 5, 555, 748, "<no text>");
}

void WindowLayoutTest::controlsAtTheirDesignValues() {
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, checked);
    TForm1& form = g_window->Build();
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // findChild searches every descendant, so a control inside a group box is found straight from
    // the form. The parent check then confirms which box holds it.
    auto* control = form.findChild<QWidget*>(name);
    QVERIFY2(control, "no such control");
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->pos(), geometry.topLeft());
    // A kAutoWidth row only requires the width to equal the size hint; its height is still checked
    // as a fixed 16.
    if (geometry.width() == kAutoWidth) {
        QCOMPARE(control->width(), control->sizeHint().width());
    } else {
        QCOMPARE(control->width(), geometry.width());
    }
    QCOMPARE(control->height(), geometry.height());
    QCOMPARE(ControlText(control), text);
    // Only rows given 0 or 1 reach this check. The control must then be a checkable button, and 1
    // means checked.
    if (checked != kNotACheckBox) {
        auto* box = qobject_cast<QAbstractButton*>(control);
        QVERIFY(box && box->isCheckable());
        QCOMPARE(box->isChecked(), checked == 1);
    }
}

void WindowLayoutTest::pagesInOrderWithTheirTextBoxes() {
    TForm1& form = g_window->Build();
    // Sheet and memo numbers do not follow tab position. For example, position 3 (the "3 Word"
    // page) is TabSheet6 holding Memo6, and position 4 is TabSheet4 holding Memo4.
    const QStringList sheets = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet6",
                                "TabSheet4", "TabSheet7", "TabSheet5"};
    const QStringList captions = {
        "All Domains",        "1 Word", "2 Word", "3 Word", "2 Word with Hyphen",
        "3 Word with Hyphen", "Other"};
    const QStringList memos = {"Memo1", "Memo2", "Memo3", "Memo6", "Memo4", "Memo7", "Memo5"};
    QCOMPARE(form.PageControl1->PageCount(), 7);
    for (int i = 0; i < 7; ++i) {
        corvantis::TTabSheet* page = form.PageControl1->Page(i);
        QCOMPARE(page->objectName(), sheets[i]);
        QCOMPARE(form.PageControl1->TabCaption(i), captions[i]);
        QCOMPARE(page->Client()->objectName(), memos[i]);
        QCOMPARE(page->Client()->geometry(), page->rect());  // fills its page
        auto* memo = qobject_cast<corvantis::TMemo*>(page->Client());
        QVERIFY(memo);
        QVERIFY(memo->StoredText().isEmpty());
    }
    QCOMPARE(form.PageControl1->ActivePageIndex(), 0);
}

void WindowLayoutTest::windowAndFontsAndNoLayoutManagers() {
    TForm1& form = g_window->Build();
    QCOMPARE(form.windowTitle(), QStringLiteral("Corvantis v1.1"));
    QVERIFY(form.windowFlags() & Qt::WindowMinMaxButtonsHint);
    // No layout manager moves a control (Qt's scroll areas keep theirs inside).
    QVERIFY(!form.layout());
    // Qt's internal children, named with the qt_ prefix, are skipped. Every other descendant,
    // group boxes included, must have no layout, so positions stay the absolute ones checked
    // above.
    for (QWidget* control : form.findChildren<QWidget*>())
        if (!control->objectName().startsWith(QStringLiteral("qt_")))
            QVERIFY2(!control->layout(), qPrintable(control->objectName()));

    for (QWidget* control : form.findChildren<QWidget*>()) {
        const QFont font = control->font();
        bool inMemo = false;
        // A widget counts as part of a memo if it or any ancestor is a TMemo, and the loop stops
        // at the first one found. Memo widgets and their children are left to the memo font check
        // below.
        for (QWidget* w = control; w && !inMemo; w = w->parentWidget())
            inMemo = qobject_cast<corvantis::TMemo*>(w) != nullptr;
        if (inMemo) continue;
        // Every other descendant must use 13-pixel Tahoma, neither bold nor italic. The failure
        // message names the control and gives its full font description.
        QVERIFY2(font.family() == QStringLiteral("Tahoma") && font.pixelSize() == 13 &&
                     !font.bold() && !font.italic(),
                 qPrintable(control->objectName() + QStringLiteral(": ") + font.toString()));
    }
    // The seven text boxes instead use 15-pixel Verdana, and the fixed-pitch flag must be set on
    // their font.
    for (const QString& name : kMemos) {
        const QFont font = form.findChild<QWidget*>(name)->font();
        QCOMPARE(font.family(), QStringLiteral("Verdana"));
        QCOMPARE(font.pixelSize(), 15);
        QVERIFY(font.fixedPitch());
        QVERIFY(!font.bold() && !font.italic());
    }
}

void WindowLayoutTest::programIconAtThreeSizes() {
    const QIcon icon = corvantis::ApplicationIcon();
    // The icon must list exactly the 16, 32 and 48 pixel squares, in that order.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    for (const QSize& size : icon.availableSizes())
        QCOMPARE(icon.pixmap(size).size(), size);  // the pictures load, not just their names
}

// Each row sets which page is active before tabbing. Only that page's text box should follow the
// page control in the chain, so the chain is checked with three different pages.
void WindowLayoutTest::focusOrderWithTheTabKey_data() {
    QTest::addColumn<int>("activePage");
    QTest::addColumn<QString>("pageTextBox");
    QTest::addRow("first page") << 0 << "Memo1";
    QTest::addRow("3 Word page") << 3 << "Memo6";
    QTest::addRow("Other page") << 6 << "Memo5";
}

void WindowLayoutTest::focusOrderWithTheTabKey() {
    QFETCH(int, activePage);
    QFETCH(QString, pageTextBox);
    TForm1& form = g_window->StartShown();
    form.PageControl1->SetActivePageIndex(activePage);
    // Focus arrives through the event loop, so the test waits for it with QTRY_COMPARE before the
    // first Tab.
    form.PageControl1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.PageControl1);

    QStringList visited = {QApplication::focusWidget()->objectName()};
    // Nineteen Tab presses pass the 18 other stops and land back on PageControl1. The last entry
    // therefore shows that the chain closes.
    for (int i = 0; i < 19; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // After the page area come the wordlist buttons, the constraint boxes, the run buttons and the
    // help buttons. Among the constraints, CheckBox2 comes before the extension box and CheckBox3
    // before the word 3 boxes, which is not their top-to-bottom order on screen.
    const QStringList expected = {
        "PageControl1",      pageTextBox,         "Button4",           "Button5",
        "Button2",           "ebxMinWord1Length", "ebxMaxWord1Length", "ebxMinWord2Length",
        "ebxMaxWord2Length", "CheckBox2",         "ebxExtension",      "CheckBox3",
        "ebxMinWord3Length", "ebxMaxWord3Length", "Button3",           "Button1",
        "CheckBox1",         "Button6",           "Button7",           "PageControl1"};
    QCOMPARE(visited, expected);
}

// The page control keeps x 198 and y 5 and leaves a 2-pixel right margin and a 7-pixel bottom
// margin, so it is the client size less 200 by 12, floored at zero. For example, 788 x 937 gives
// 588 x 925, and 200 wide leaves no width.
void WindowLayoutTest::resizeRule_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("pageControl");
    QTest::addRow("design size") << QSize(788, 937) << QSize(588, 925);
    QTest::addRow("600 x 700") << QSize(600, 700) << QSize(400, 688);
    QTest::addRow("200 wide: no width left") << QSize(200, 500) << QSize(0, 488);
    QTest::addRow("12 high: no height left") << QSize(500, 12) << QSize(300, 0);
}

void WindowLayoutTest::resizeRule() {
    QFETCH(QSize, client);
    QFETCH(QSize, pageControl);
    TForm1& form = g_window->StartShown();
    form.resize(client);
    // The window system applies the resize, so the test waits until the form reports the new size
    // before it checks the children.
    QTRY_COMPARE(form.size(), client);
    QCOMPARE(form.PageControl1->size(), pageControl);
    QCOMPARE(form.PageControl1->pos(), QPoint(198, 5));
    QCOMPARE(form.GroupBox5->geometry(), QRect(2, 817, 193, 63));  // the column stays

    // One formatting rectangle for all seven boxes, from Memo1's client area.
    const corvantis::TextRect memo1 = form.Memo1->ClientRect();
    // For example, a Memo1 client right of 500 and bottom of 900 gives the rectangle left 1, top
    // 0, right 496, bottom 900.
    const corvantis::TextRect expected{1, 0, memo1.right - 4, memo1.bottom};
    for (const QString& name : kMemos) {
        auto* memo = form.findChild<corvantis::TMemo*>(name);
        // When the page control is too small for right to pass left, the rectangle is not
        // compared.
        if (expected.right > expected.left) QCOMPARE(memo->FormattingRect(), expected);
    }
    // The viewport is measured only when the page control is over 100 pixels each way. Its width,
    // memo1.right - 5, is the width of the formatting rectangle, (right - 4) - 1.
    if (pageControl.width() > 100 && pageControl.height() > 100) {
        // What the user sees: text from 1 pixel in to 4 pixels short of the right.
        QCOMPARE(form.Memo1->viewport()->width(), memo1.right - 5);
        QCOMPARE(form.Memo1->viewport()->height(), memo1.bottom);
    }
}

void WindowLayoutTest::createStepPlacesTheWindowAndFitsThePages() {
    // The taskbar covers the bottom 30 pixels of a 1024 x 768 screen. The hidden window must fill
    // the 738 pixels above it and sit centred across the width, at (1024 - 620) / 2 = 202.
    g_window->screen.size = QSize(1024, 768);
    g_window->screen.taskbar = corvantis::ScreenRect{0, 738, 1024, 768};
    TForm1& form = g_window->Start();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.frameGeometry(), QRect(202, 0, 620, 738));
    // The resize rule ran although the window was still hidden.
    QCOMPARE(form.PageControl1->size(), QSize(620 - 198 - 2, 738 - 12));
    const corvantis::TextRect memo1 = form.Memo1->ClientRect();
    // Memo5, on a page that is not active, must already carry the rectangle derived from Memo1's
    // client area.
    QCOMPARE(form.Memo5->FormattingRect(),
             (corvantis::TextRect{1, 0, memo1.right - 4, memo1.bottom}));
}
