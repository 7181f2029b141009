#include "tests/platform/MemoTest.h"

#include "platform/Memo.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using corvantis::TextRect;
using corvantis::TMemo;

namespace {

// Sizes memo so that its client area is width x height.
void SetClientSize(TMemo& memo, int width, int height) {
    memo.resize(600, 700);
    const TextRect client = memo.ClientRect();
    memo.resize(600 + width - client.right, 700 + height - client.bottom);
}

}  // namespace

void MemoTest::textBoxSettings() {
    TMemo memo;
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(memo.tabChangesFocus());
    QVERIFY(!memo.isReadOnly());
    QCOMPARE(memo.maximumBlockCount(), 0);  // no length limit
    QVERIFY(memo.toPlainText().isEmpty());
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
    SetClientSize(memo, 520, 600);
    QCOMPARE(memo.ClientRect(), (TextRect{0, 0, 520, 600}));
    memo.SetFormattingRect({1, 0, 516, 600});
    QCOMPARE(memo.FormattingRect(), (TextRect{1, 0, 516, 600}));
    memo.setPlainText(QString(QStringLiteral("word ")).repeated(200));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));

    // The text area starts 1 pixel into the client area and ends 4 before
    // its right edge, over the full height.
    const QRect client = memo.viewport()->geometry().adjusted(-1, 0, 4, 0);
    QCOMPARE(client.size(), QSize(520, 600));
    QCOMPARE(memo.viewport()->width(), 515);
    // The first character stands at the viewport's left edge: no document margin.
    QCOMPARE(memo.cursorRect(QTextCursor(memo.document())).left(), 0);
    const QTextLayout* layout = memo.document()->begin().layout();
    QVERIFY(layout->lineCount() > 1);  // the long line wraps
    for (int i = 0; i < layout->lineCount(); ++i) {
        QCOMPARE(qRound(layout->lineAt(i).width()), 515);
        QVERIFY(layout->lineAt(i).naturalTextWidth() <= 515);
    }
    QCOMPARE(qRound(layout->lineAt(0).y()), 0);
}

void MemoTest::formattingRectMarginsSurviveResize() {
    TMemo memo;
    SetClientSize(memo, 400, 300);
    memo.SetFormattingRect({1, 0, 396, 300});
    SetClientSize(memo, 250, 120);
    QCOMPARE(memo.ClientRect(), (TextRect{0, 0, 250, 120}));
    QCOMPARE(memo.FormattingRect(), (TextRect{1, 0, 246, 120}));
}

void MemoTest::setTextActsAsSetPlainText() {
    // The fast assignment must leave the box as the ordinary one would.
    TMemo fast;
    QPlainTextEdit plain;
    for (QPlainTextEdit* memo : {static_cast<QPlainTextEdit*>(&fast), &plain}) {
        memo->resize(300, 200);
        memo->setPlainText(QStringLiteral("typed"));
        memo->moveCursor(QTextCursor::End);
        memo->textCursor().insertText(QStringLiteral(" more"));  // an undoable edit
        memo->document()->setModified(true);
    }
    QSignalSpy fastChanges(&fast, &QPlainTextEdit::textChanged);
    QSignalSpy plainChanges(&plain, &QPlainTextEdit::textChanged);
    const QString text = QStringLiteral("Best-Deal.com\r\nGo-On.com\r\n");
    fast.SetText(text);
    plain.setPlainText(text);

    QCOMPARE(fast.toPlainText(), plain.toPlainText());
    QCOMPARE(fast.toPlainText(), QStringLiteral("Best-Deal.com\nGo-On.com\n"));
    QCOMPARE(fast.blockCount(), plain.blockCount());
    QCOMPARE(fast.textCursor().position(), 0);
    QCOMPARE(fast.document()->isUndoAvailable(), plain.document()->isUndoAvailable());
    QVERIFY(!fast.document()->isUndoAvailable());
    QCOMPARE(fast.document()->isModified(), plain.document()->isModified());
    QCOMPARE(fastChanges.count(), plainChanges.count());

    // Still an ordinary editable box afterwards: typing goes in and undoes.
    fast.textCursor().insertText(QStringLiteral("x"));
    QVERIFY(fast.toPlainText().startsWith(QStringLiteral("xBest")));
    fast.undo();
    QCOMPARE(fast.toPlainText(), plain.toPlainText());
}
