#include "tests/platform/MemoTest.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <memory>

#include "platform/Memo.h"

using corvantis::TextRect;
using corvantis::TMemo;

namespace {

// Sizes memo so that its client area is width x height.
void SetClientSize(TMemo& memo, int width, int height) {
    memo.resize(600, 700);
    const TextRect client = memo.ClientRect();
    memo.resize(600 + width - client.right, 700 + height - client.bottom);
}

QFont BoxFont() {
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(15);
    font.setFixedPitch(true);
    return font;
}

// One of the two boxes of the editing table, driven the same way; each
// sits in a window with a line edit after it, where Tab takes the focus.
class Editor {
public:
    Editor() : next(&window) {}
    virtual ~Editor() = default;
    QWidget window;
    QLineEdit next;
    virtual QWidget* Widget() = 0;
    virtual QWidget* Viewport() = 0;
    virtual void SetText(const QString& text) = 0;
    virtual QString Text() const = 0;
    virtual qint64 Cursor() const = 0;
    virtual qint64 Anchor() const = 0;
    virtual void SetCursor(qint64 position) = 0;
    // The middle of the character that starts at position, in the viewport.
    virtual QPoint PointOf(qint64 position) = 0;
};

class OwnBox final : public Editor {
public:
    OwnBox() { memo.setParent(&window); }
    QWidget* Widget() override { return &memo; }
    QWidget* Viewport() override { return memo.viewport(); }
    void SetText(const QString& text) override { memo.SetText(text); }
    QString Text() const override { return memo.StoredText(); }
    qint64 Cursor() const override { return memo.CursorPosition(); }
    qint64 Anchor() const override { return memo.AnchorPosition(); }
    void SetCursor(qint64 position) override { memo.SetCursorPosition(position); }
    QPoint PointOf(qint64 position) override {
        const QRect here = memo.PositionRect(position);
        const QRect after = memo.PositionRect(position + 1);
        const int right = after.top() == here.top() ? after.left() : here.left() + 4;
        return QPoint((here.left() + right) / 2, here.center().y());
    }
    TMemo memo;
};

class QtBox final : public Editor {
public:
    QtBox() {
        edit.setParent(&window);
        edit.setTabChangesFocus(true);
        edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.document()->setDocumentMargin(0);
    }
    QWidget* Widget() override { return &edit; }
    QWidget* Viewport() override { return edit.viewport(); }
    void SetText(const QString& text) override { edit.setPlainText(text); }
    QString Text() const override {
        return edit.document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    qint64 Cursor() const override { return edit.textCursor().position(); }
    qint64 Anchor() const override { return edit.textCursor().anchor(); }
    void SetCursor(qint64 position) override {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(static_cast<int>(position));
        edit.setTextCursor(cursor);
    }
    QPoint PointOf(qint64 position) override {
        QTextCursor cursor(edit.document());
        cursor.setPosition(static_cast<int>(position));
        const QRect here = edit.cursorRect(cursor);
        cursor.movePosition(QTextCursor::NextCharacter);
        const QRect after = edit.cursorRect(cursor);
        const int right = after.top() == here.top() ? after.left() : here.left() + 4;
        return QPoint((here.left() + right) / 2, here.center().y());
    }
    QPlainTextEdit edit;
};

// Runs a sequence of steps, separated by "|":
//   type:TEXT        typed character by character
//   key:SEQUENCE     one key with modifiers ("Shift+Left", "Ctrl+Z")
//   at:N             caret put at position N
//   click:N  shift:N  double:N  triple:N   mouse at the character at N
//   drag:N-M         press at N, move to M, release
//   clip:TEXT        the clipboard set to TEXT
void Run(Editor& editor, const QString& steps) {
    QWidget* viewport = editor.Viewport();
    for (const QString& step : steps.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        const QString verb = step.left(colon);
        const QString argument = step.mid(colon + 1);
        if (verb == "type") {
            QTest::keyClicks(editor.Widget(), argument);
        } else if (verb == "key") {
            const QKeyCombination combination = QKeySequence::fromString(argument)[0];
            QTest::keyClick(editor.Widget(), combination.key(), combination.keyboardModifiers());
        } else if (verb == "at") {
            editor.SetCursor(argument.toLongLong());
        } else if (verb == "click") {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, editor.PointOf(argument.toLongLong()));
        } else if (verb == "shift") {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                              editor.PointOf(argument.toLongLong()));
        } else if (verb == "double" || verb == "triple") {
            const QPoint point = editor.PointOf(argument.toLongLong());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
            if (verb == "triple") QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
        } else if (verb == "drag") {
            const QStringList ends = argument.split(QLatin1Char('-'));
            const QPoint from = editor.PointOf(ends[0].toLongLong());
            const QPoint to = editor.PointOf(ends[1].toLongLong());
            QTest::mousePress(viewport, Qt::LeftButton, {}, from);
            QTest::mouseMove(viewport, (from + to) / 2);
            QTest::mouseMove(viewport, to);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        } else if (verb == "clip") {
            QApplication::clipboard()->setText(argument);
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }
}

void Prepare(Editor& editor, const QString& text, qint64 cursor) {
    editor.Widget()->setFont(BoxFont());
    editor.Widget()->setGeometry(0, 0, 320, 220);
    editor.next.setGeometry(0, 230, 100, 20);
    editor.window.resize(320, 260);
    editor.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor.window));
    editor.window.activateWindow();
    editor.Widget()->setFocus();
    QTRY_VERIFY(editor.Widget()->hasFocus());
    editor.SetText(text);
    editor.SetCursor(cursor);
}

struct Outcome {
    QString text;
    qint64 cursor;
    qint64 anchor;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

QString Describe(const Outcome& outcome) {
    return QStringLiteral("\"%1\" caret %2 anchor %3")
        .arg(QString(outcome.text).replace(QLatin1Char('\n'), QStringLiteral("\\n")))
        .arg(outcome.cursor)
        .arg(outcome.anchor);
}

Outcome RunOn(Editor& editor, const QString& text, qint64 cursor, const QString& steps) {
    Prepare(editor, text, cursor);
    Run(editor, steps);
    return {editor.Text(), editor.Cursor(), editor.Anchor()};
}

// QPlainTextEdit with the margins a formatting rectangle sets.
class MarginEdit final : public QPlainTextEdit {
public:
    using QPlainTextEdit::setViewportMargins;
};

QString Lines(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("line%1.com\n").arg(i, 3, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

void MemoTest::textBoxSettings() {
    TMemo memo;
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(memo.testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(memo.focusPolicy(), Qt::StrongFocus);
    QVERIFY(memo.StoredText().isEmpty());
    QCOMPARE(memo.LineCount(), 1);
    QCOMPARE(memo.Model().LineLimit(), corvantis::TextModel::kMaxLineCount);
}

void MemoTest::clientRectFollowsResizeWhileHidden() {
    TMemo memo;
    memo.resize(300, 200);
    const TextRect hidden = memo.ClientRect();
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // Without a formatting rectangle the viewport is the client area.
    QCOMPARE(hidden.right, memo.viewport()->width());
    QCOMPARE(hidden.bottom, memo.viewport()->height());
    QVERIFY(memo.verticalScrollBar()->isVisible());
    QVERIFY(hidden.right < 300 - memo.verticalScrollBar()->width() + 1);
}

void MemoTest::textIsLaidOutInsideTheFormattingRect() {
    TMemo memo;
    memo.setFont(BoxFont());
    SetClientSize(memo, 520, 600);
    QCOMPARE(memo.ClientRect(), (TextRect{0, 0, 520, 600}));
    memo.SetFormattingRect({1, 0, 516, 600});
    QCOMPARE(memo.FormattingRect(), (TextRect{1, 0, 516, 600}));
    const QString text = QString(QStringLiteral("word ")).repeated(200);
    memo.SetText(text);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));

    // The text area starts 1 pixel into the client area and ends 4 before
    // its right edge, over the full height.
    const QRect client = memo.viewport()->geometry().adjusted(-1, 0, 4, 0);
    QCOMPARE(client.size(), QSize(520, 600));
    QCOMPARE(memo.viewport()->width(), 515);
    // The first character stands at the viewport's left edge, the first
    // row at its top.
    QCOMPARE(memo.PositionRect(0).topLeft(), QPoint(0, 0));
    // The long line wraps, each row inside the width.
    QVERIFY(memo.WrappedLineCount(0) > 1);
    for (qint64 i = 0; i <= text.size(); ++i) QVERIFY(memo.PositionRect(i).left() <= 515);
    // A QPlainTextEdit of the same font and width breaks it the same way.
    MarginEdit plain;
    plain.setFont(BoxFont());
    plain.document()->setDocumentMargin(0);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.setViewportMargins(1, 0, 4, 0);
    plain.resize(memo.size());
    plain.setPlainText(text);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QCOMPARE(plain.viewport()->width(), 515);
    QCOMPARE(memo.WrappedLineCount(0), plain.document()->begin().layout()->lineCount());
}

void MemoTest::formattingRectMarginsSurviveResize() {
    TMemo memo;
    SetClientSize(memo, 400, 300);
    memo.SetFormattingRect({1, 0, 396, 300});
    SetClientSize(memo, 250, 120);
    QCOMPARE(memo.ClientRect(), (TextRect{0, 0, 250, 120}));
    QCOMPARE(memo.FormattingRect(), (TextRect{1, 0, 246, 120}));
}

void MemoTest::setTextActsAsSetPlainText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addRow("CR LF") << "Best-Deal.com\r\nGo-On.com\r\n"
                           << "Best-Deal.com\nGo-On.com\n";
    QTest::addRow("CR alone") << "a.com\rb.com"
                              << "a.com\nb.com";
    QTest::addRow("paragraph separator") << QStringLiteral("a.com\u2029b.com") << "a.com\nb.com";
    // Kept as stored: the run reads them as the user gave them.
    QTest::addRow("line separator and no-break space")
        << QStringLiteral("a\u2028b\u00a0.com") << QStringLiteral("a\u2028b\u00a0.com");
    QTest::addRow("byte-order mark")
        << QStringLiteral("\ufeffa.com") << QStringLiteral("\ufeffa.com");
    QTest::addRow("NUL") << QString::fromUtf16(u"a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
}

void MemoTest::setTextActsAsSetPlainText() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    TMemo memo;
    memo.SetText(QStringLiteral("typed"));
    memo.SetCursorPosition(5);
    memo.InsertText(QStringLiteral(" more"));  // an undoable edit
    QVERIFY(memo.IsUndoAvailable());
    QVERIFY(memo.IsModified());
    QSignalSpy changes(&memo, &TMemo::TextChanged);
    memo.SetText(text);
    QCOMPARE(memo.StoredText(), stored);
    QCOMPARE(memo.CursorPosition(), 0);
    QVERIFY(!memo.IsUndoAvailable());
    QVERIFY(!memo.IsModified());
    QCOMPARE(changes.count(), 1);
    // UTF-8 adopted as it is gives the same box.
    TMemo adopted;
    const QByteArray bytes = stored.toUtf8();
    adopted.SetUtf8Text(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QCOMPARE(adopted.StoredText(), stored);
    QCOMPARE(adopted.LineCount(), memo.LineCount());
}

void MemoTest::editsAsQPlainTextEditDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<QString>("steps");
    // Empty when both boxes must agree; otherwise why ours differs, and
    // what ours must give.
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("ownText");
    QTest::addColumn<qint64>("ownCursor");
    QTest::addColumn<qint64>("ownAnchor");
    const auto same = [](const char* name, const QString& text, qint64 cursor,
                         const QString& steps) {
        QTest::addRow("%s", name) << text << cursor << steps << QString() << QString() << qint64{0}
                                  << qint64{0};
    };
    const QString deal = QStringLiteral("best deal.com shop\nsecond line here\nx");
    same("typing", "", 0, "type:hello");
    same("typing in the middle", "hello", 0, "key:Right|key:Right|type:XY");
    same("Backspace and Delete", "hello", 2, "key:Backspace|key:Delete");
    same("Backspace at a line start joins", "ab\ncd", 3, "key:Backspace");
    same("Delete at a line end joins", "ab\ncd", 2, "key:Delete");
    same("Enter splits the line", "abcd", 2, "key:Return|type:x");
    same("Shift+Enter breaks inside the line", "abcd", 2, "key:Shift+Return");
    same("Shift+Left selects, typing replaces", "hello", 5, "key:Shift+Left|key:Shift+Left|type:p");
    same("Right with a selection", "hello", 1, "key:Shift+Right|key:Shift+Right|key:Right");
    same("Left with a selection", "hello", 1, "key:Shift+Right|key:Shift+Right|key:Left");
    same("Shift+Right then Delete", "hello", 0, "key:Shift+Right|key:Delete");
    same("Home and End", deal, 22, "key:Home|key:Shift+End");
    same("End, Shift+Home", deal, 3, "key:End|key:Shift+Home");
    same("Ctrl+End, Ctrl+Shift+Home", deal, 3, "key:Ctrl+End|key:Ctrl+Shift+Home");
    same("Down and Up keep the column", "long line\nab\nlong line", 7, "key:Down|key:Down|key:Up");
    same("Down on the last line", "ab\ncd", 4, "key:Down");
    same("Up on the first line", "ab\ncd", 1, "key:Up");
    same("Shift+Down", "ab\ncd\nef", 1, "key:Shift+Down|key:Shift+Down");
    same("Ctrl+Right and Ctrl+Left", deal, 0,
         "key:Ctrl+Right|key:Ctrl+Right|key:Ctrl+Right|key:Ctrl+Left");
    same("Ctrl+Right across a line end", deal, 14, "key:Ctrl+Right|key:Ctrl+Right");
    same("Ctrl+Shift+Right", deal, 0, "key:Ctrl+Shift+Right|key:Ctrl+Shift+Right");
    same("Ctrl+Backspace", deal, 9, "key:Ctrl+Backspace");
    same("Ctrl+Delete", deal, 5, "key:Ctrl+Delete");
    same("Ctrl+A then typing", deal, 3, "key:Ctrl+A|type:z");
    same("copy and paste", "ab\ncd", 0, "key:Ctrl+A|key:Ctrl+C|key:Ctrl+End|key:Ctrl+V");
    same("cut and paste", "hello", 0,
         "key:Shift+Right|key:Shift+Right|key:Ctrl+X|key:End|key:Ctrl+V");
    same("Shift+Delete, Ctrl+Insert, Shift+Insert", "hello", 0,
         "key:Shift+Right|key:Shift+Delete|key:Shift+Right|key:Ctrl+Insert|key:End|key:Shift+"
         "Insert");
    same("pasting CR LF", "", 0, "clip:a.com\r\nb.com\r\n|key:Ctrl+V");
    same("undo of typing", "x", 1, "type:abc|key:Ctrl+Z");
    same("undo after a move", "", 0, "type:ab|key:Left|type:c|key:Ctrl+Z");
    same("undo of typing over a selection", "hello", 0, "key:Shift+Right|type:J|type:K|key:Ctrl+Z");
    same("undo of Backspaces", "hello", 5, "key:Backspace|key:Backspace|key:Backspace|key:Ctrl+Z");
    same("undo of Deletes", "hello", 0, "key:Delete|key:Delete|key:Ctrl+Z");
    same("undo of Enter", "abcd", 2, "key:Return|key:Ctrl+Z");
    same("undo of a paste", "hello", 5, "clip:abc|key:Ctrl+V|key:Ctrl+Z");
    same("redo with Ctrl+Y", "", 0, "type:abc|key:Ctrl+Z|key:Ctrl+Y");
    same("redo with Ctrl+Shift+Z", "", 0,
         "type:abc|key:Backspace|key:Ctrl+Z|key:Ctrl+Z|key:Ctrl+Shift+Z");
    same("surrogate pair", QStringLiteral("a\U0001F600b"), 4,
         "key:Left|key:Left|key:Shift+Right|key:Backspace");
    same("Backspace over a surrogate pair", QStringLiteral("a\U0001F600"), 3, "key:Backspace");
    same("combining mark", QStringLiteral("e\u0301x"), 0, "key:Right|key:Delete");
    same("Backspace takes the mark alone", QStringLiteral("e\u0301x"), 2, "key:Backspace");
    same("click", deal, 0, "click:7");
    same("Shift+click", deal, 0, "click:3|shift:12");
    same("double-click a word", deal, 0, "double:7");
    same("double-click a separator", deal, 0, "double:9");
    same("triple-click a line", deal, 0, "triple:21");
    same("drag", deal, 0, "drag:2-25");
    same("drag backwards", deal, 0, "drag:25-2");
    same("PageDown", Lines(100), 3, "key:PgDown");
    same("Shift+PageDown, PageUp", Lines(100), 3, "key:PgDown|key:PgDown|key:Shift+PgUp");
    same("Tab moves the focus on", "ab", 1, "key:Tab|type:x");
    // Wrapped: the line is wider than the box.
    const QString wrapped = QString(QStringLiteral("word ")).repeated(40);
    same("Down inside a wrapped line", wrapped, 2, "key:Down|key:Down");
    same("End of a wrapped row", wrapped, 2, "key:End");
    same("Home of a wrapped row", wrapped, 2, "key:Down|key:Home");
    const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\nabc");
    same("Right in a right-to-left line", hebrew, 0, "key:Right|key:Right|key:Shift+Right");
    same("Left in a right-to-left line", hebrew, 0, "key:Left|key:Left|key:Shift+Left");
    same("Left across the end of a right-to-left line", hebrew, 8, "key:Left|key:Left|key:Left");
    same("Right across the start of a right-to-left line", hebrew, 11,
         "key:Up|key:Home|key:Right|key:Right");
    same("End and Home in a right-to-left line", hebrew, 3, "key:End|key:Shift+Home");
    same("click in a right-to-left line", hebrew, 0, "click:2");

    // Alt with a letter is a command; QPlainTextEdit types the letter,
    // silently changing the list.
    QTest::addRow("Alt+letter types nothing")
        << "ab" << qint64{1} << "key:Alt+A"
        << "Alt+letter that is no accelerator must not change the list"
        << "ab" << qint64{1} << qint64{1};
    // Copying keeps no-break spaces and line separators; QPlainTextEdit's
    // copy turns them into spaces and line ends, so a copied list would
    // change on its way through the clipboard.
    QTest::addRow("copy keeps a no-break space")
        << QStringLiteral("a\u00a0b") << qint64{0} << "key:Ctrl+A|key:Ctrl+C|key:End|key:Ctrl+V"
        << "the clipboard gets the text as stored" << QStringLiteral("a\u00a0ba\u00a0b")
        << qint64{6} << qint64{6};
}

void MemoTest::editsAsQPlainTextEditDoes() {
    QFETCH(QString, text);
    QFETCH(qint64, cursor);
    QFETCH(QString, steps);
    QFETCH(QString, why);
    QFETCH(QString, ownText);
    QFETCH(qint64, ownCursor);
    QFETCH(qint64, ownAnchor);
    QtBox qt;
    const Outcome theirs = RunOn(qt, text, cursor, steps);
    qt.window.hide();
    OwnBox own;
    const Outcome ours = RunOn(own, text, cursor, steps);
    if (why.isEmpty()) {
        QVERIFY2(ours == theirs,
                 qPrintable("ours " + Describe(ours) + ", Qt's " + Describe(theirs)));
    } else {
        const Outcome expected{ownText, ownCursor, ownAnchor};
        QVERIFY2(ours == expected, qPrintable("ours " + Describe(ours)));
        // The row stays honest: Qt's box does differ here.
        QVERIFY2(!(theirs == expected), qPrintable(why));
    }
}

void MemoTest::scrollsByLineOverALongText() {
    TMemo memo;
    memo.setFont(BoxFont());
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetText(Lines(1000));
    QScrollBar* bar = memo.verticalScrollBar();
    // The last line can reach the bottom, no further: a full last page.
    const int rowsInView = memo.viewport()->height() / QFontMetrics(BoxFont()).lineSpacing();
    QVERIFY(bar->maximum() >= 1000 - rowsInView && bar->maximum() <= 1001 - rowsInView + 1);
    bar->setValue(500);
    QCOMPARE(memo.FirstVisibleLine(), 500);
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(memo.CursorPosition(), memo.Model().Length());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(memo.CursorRect().bottom() <= memo.viewport()->height());
    QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo.FirstVisibleLine(), 0);
    // The wheel scrolls three lines a notch.
    QWheelEvent wheel(QPointF(10, 10), memo.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo.viewport(), &wheel);
    QCOMPARE(memo.FirstVisibleLine(), QApplication::wheelScrollLines());
    // Typing far down keeps the top where the user left it.
    bar->setValue(700);
    memo.SetCursorPosition(memo.Model().LineStart(710));
    QCOMPARE(memo.FirstVisibleLine(), 700);
    QTest::keyClicks(&memo, QStringLiteral("x"));
    QCOMPARE(memo.FirstVisibleLine(), 700);
    QCOMPARE(memo.Model().Utf8(memo.Model().LineStart(710), memo.Model().LineEnd(710)),
             "xline710.com");
}

void MemoTest::dragOutOfViewScrollsAndSelects() {
    TMemo memo;
    memo.setFont(BoxFont());
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetText(Lines(200));
    QWidget* viewport = memo.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(0, 5));
    QTest::mouseMove(viewport, QPoint(5, viewport->height() + 20));
    // Held below the view, the drag scrolls on by itself and the selection follows.
    QTRY_VERIFY(memo.FirstVisibleLine() >= 3);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() + 20));
    QCOMPARE(memo.AnchorPosition(), 0);
    QVERIFY(memo.CursorPosition() > memo.Model().LineStart(memo.FirstVisibleLine()));
    const std::int64_t top = memo.FirstVisibleLine();
    QTest::qWait(300);
    QCOMPARE(memo.FirstVisibleLine(), top);  // released: the scrolling stops
}

void MemoTest::inputMethodComposesAndCommits() {
    TMemo memo;
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetText(QStringLiteral("ab\ncd"));
    memo.SetCursorPosition(4);
    QCOMPARE(memo.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("cd"));
    QCOMPARE(memo.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    QCOMPARE(memo.inputMethodQuery(Qt::ImAbsolutePosition).toLongLong(), 4);
    QVERIFY(memo.inputMethodQuery(Qt::ImEnabled).toBool());

    // A preedit shows without changing the text; the commit puts it in.
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(&memo, &compose);
    QCOMPARE(memo.StoredText(), QStringLiteral("ab\ncd"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u4f60"));
    QApplication::sendEvent(&memo, &commit);
    QCOMPARE(memo.StoredText(), QStringLiteral("ab\nc\u4f60d"));
    QCOMPARE(memo.CursorPosition(), 5);
    // A replacement before the caret, as a correcting input method sends.
    QInputMethodEvent replace;
    replace.setCommitString(QStringLiteral("C"), -2, 1);
    QApplication::sendEvent(&memo, &replace);
    QCOMPARE(memo.StoredText(), QStringLiteral("ab\nC\u4f60d"));
}

void MemoTest::contextMenuOffersTheStandardActions() {
    TMemo memo;
    memo.SetText(QStringLiteral("hello"));
    memo.SetCursorPosition(2, true);
    std::unique_ptr<QMenu> menu(memo.CreateStandardContextMenu());
    QStringList names;
    QStringList enabled;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        names << action->objectName();
        if (action->isEnabled()) enabled << action->objectName();
    }
    QCOMPARE(names, (QStringList{"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste",
                                 "edit-delete", "select-all"}));
    QVERIFY(enabled.contains("edit-cut") && enabled.contains("select-all"));
    QVERIFY(!enabled.contains("edit-undo"));
    menu->findChild<QAction*>(QStringLiteral("edit-delete"))->trigger();
    QCOMPARE(memo.StoredText(), QStringLiteral("llo"));
}

void MemoTest::screenReaderReadsThePage() {
    TMemo memo;
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetText(QStringLiteral("best deal.com\nshop.com\n"));
    memo.SetCursorPosition(5);
    memo.SetCursorPosition(9, true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&memo);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine && accessible->state().editable);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 23);
    QCOMPARE(text->cursorPosition(), 9);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(5, 9));
    QCOMPARE(text->text(5, 9), QStringLiteral("deal"));
    QCOMPARE(text->textAtOffset(16, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("shop.com\n"));
    QCOMPARE(std::make_pair(start, end), std::make_pair(14, 23));
    QCOMPARE(text->textAtOffset(6, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("deal"));
    QCOMPARE(text->textAfterOffset(6, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("shop.com\n"));
    // A point on a character gives that character back.
    const QRect rect = text->characterRect(15);
    QCOMPARE(text->offsetAtPoint(rect.topLeft() + QPoint(1, rect.height() / 2)), 15);
    accessible->editableTextInterface()->replaceText(0, 4, QStringLiteral("good"));
    QCOMPARE(memo.StoredText(), QStringLiteral("good deal.com\nshop.com\n"));
}
