#include "MemoTest.h"

#include "Memo.h"

#include <QScrollBar>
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
