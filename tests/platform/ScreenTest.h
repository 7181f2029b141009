/*
 * Declares the data-driven Qt Test slots for the taskbar geometry function.
 */
#pragma once
#include <QObject>

class ScreenTest final : public QObject {
    Q_OBJECT
private slots:
    void taskbarFromGeometries_data();
    void taskbarFromGeometries();
};
