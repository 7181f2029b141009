#pragma once
#include <QObject>

class MemoTest final : public QObject {
    Q_OBJECT
private slots:
    void textBoxSettings();
    void clientRectFollowsResizeWhileHidden();
    void textIsLaidOutInsideTheFormattingRect();
    void formattingRectMarginsSurviveResize();
    void setTextActsAsSetPlainText();
};
