// One executable for the platform layer's Qt tests, under a plain
// QApplication as the program's.

#include <QApplication>
#include <QTest>

#include "tests/platform/ErrorReportTest.h"
#include "tests/platform/FileOpenDialogTest.h"
#include "tests/platform/MemoTest.h"
#include "tests/platform/PageControlTest.h"
#include "tests/platform/ScreenTest.h"

int main(int argc, char** argv) {
    // One QApplication is created before any test object, since the tests build widgets.
    QApplication application(argc, argv);
    // QTest::qExec returns nonzero when a test fails, so the sum stays 0 only if every object
    // passed.
    int failures = 0;
    {
        // Each test object lives in its own block, so it is destroyed before the next one runs.
        ErrorReportTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        FileOpenDialogTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        MemoTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        PageControlTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        ScreenTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    // Collapses the summed failures into exit status 1, so any failure fails the process.
    return failures == 0 ? 0 : 1;
}
