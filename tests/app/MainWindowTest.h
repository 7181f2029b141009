/*
 * A Qt Test suite for the main window. Each slot is a test that QtTest runs, with init before it
 * and cleanup after it. A slot whose name ends in _data fills the table of rows, and the slot of
 * the same name without that suffix runs once for each row.
 */
#pragma once
#include <QObject>

class MainWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startupLoadsDefaultsNextToTheProgram_data();
    void startupLoadsDefaultsNextToTheProgram();
    void startupStopsAtAnUnreadableDefault();
    void startupTakesTheUsersDefaultsFirst_data();
    void startupTakesTheUsersDefaultsFirst();

    void loadButtons_data();
    void loadButtons();

    void processFillsPagesAndLabels_data();
    void processFillsPagesAndLabels();
    void processWithABadLimitLeavesThePagesEmpty();
    void allDomainsIsReadAsStored_data();
    void allDomainsIsReadAsStored();

    void loadAndProcess_data();
    void loadAndProcess();
    void loadAndProcessCancelChangesNothing();
    void loadAndProcessErrorsChangeNothing_data();
    void loadAndProcessErrorsChangeNothing();

    void altWithALetterLeavesTheListAlone();
    void helpAndAbout();
    void failuresOutsideTheRunButtonsAreReported_data();
    void failuresOutsideTheRunButtonsAreReported();
};
