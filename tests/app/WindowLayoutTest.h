/*
 * Declares the Qt Test slots that check the main window's layout. QtTest calls init before each
 * test slot and cleanup after it, and each _data slot supplies the rows for the test slot of the
 * same name.
 */
#pragma once
#include <QObject>

class WindowLayoutTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsAtTheirDesignValues_data();
    void controlsAtTheirDesignValues();
    void pagesInOrderWithTheirTextBoxes();
    void windowAndFontsAndNoLayoutManagers();
    void programIconAtThreeSizes();
    void focusOrderWithTheTabKey_data();
    void focusOrderWithTheTabKey();
    void resizeRule_data();
    void resizeRule();
    void createStepPlacesTheWindowAndFitsThePages();
};
