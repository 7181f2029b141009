// One executable for the platform layer's Qt tests, run under the
// application class the program uses.

#include "Application.h"
#include "ApplicationTest.h"
#include "FileOpenDialogTest.h"
#include "MemoTest.h"
#include "PageControlTest.h"
#include "ScreenTest.h"

#include <QTest>

int main(int argc, char** argv) {
    corvantis::TApplication application(argc, argv);
    int failures = 0;
    {
        ApplicationTest test;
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
    return failures == 0 ? 0 : 1;
}
