/*
 * Declares the private Qt Test slots for the memo control, run by QTest::qExec from the platform
 * test executable. Each slot ending in _data supplies table rows to the slot of the same name.
 */
#pragma once
#include <QObject>

class MemoTest final : public QObject {
    Q_OBJECT
private slots:
    void textBoxSettings();
    void clientRectFollowsResizeWhileHidden();
    void textIsLaidOutInsideTheFormattingRect();
    void formattingRectMarginsSurviveResize();
    void setTextActsAsSetPlainText_data();
    void setTextActsAsSetPlainText();
    void editsAsQPlainTextEditDoes_data();
    void editsAsQPlainTextEditDoes();
    void scrollsByLineOverALongText();
    void dragOutOfViewScrollsAndSelects();
    void inputMethodComposesAndCommits();
    void contextMenuOffersTheStandardActions();
    void screenReaderReadsThePage();
};
