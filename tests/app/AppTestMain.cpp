// The main window's Qt tests. The application is a plain QApplication, as
// the program's is: a handler failure that escaped into Qt's event dispatch
// would end the run instead of being reported.

#include <QApplication>
#include <QTest>

#include "tests/app/MainWindowTest.h"
#include "tests/app/WindowLayoutTest.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = 0;
    {
        WindowLayoutTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        MainWindowTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
