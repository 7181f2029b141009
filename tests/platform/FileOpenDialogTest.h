#pragma once
#include <QObject>

class FileOpenDialogTest final : public QObject {
    Q_OBJECT
private slots:
    void parseFilter_data();
    void parseFilter();
    void desktopDialogShowsTheSettings();
    void desktopDialogCancelGivesNothing();
};
