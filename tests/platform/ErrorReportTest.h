#pragma once
#include <QObject>

class ErrorReportTest final : public QObject {
    Q_OBJECT
private slots:
    void guardedClickIsReportedAndTheLoopGoesOn();
    void reportText_data();
    void reportText();
    void aFailingReportGoesToTheLog();
    void busyCursorIsRestoredWhenAnErrorLeavesItsScope();
};
