#pragma once
#include <QObject>

class ApplicationTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void handlerErrorIsReportedAndTheLoopGoesOn();
    void clickHandlerErrorStopsTheHandlerOnly();
    void busyCursorIsRestoredWhenAnErrorLeavesItsScope();
};
