// The main window's Qt tests, run under the program's application class
// with its top-level error report going to a recording message box.

#include "Application.h"
#include "ErrorReport.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "WindowLayoutTest.h"

#include <QTest>

int main(int argc, char** argv) {
    corvantis::TApplication application(argc, argv);
    application.SetExceptionHandler([](std::exception_ptr error) {
        corvantis::ShowErrorReport(testing_support::ReportedErrors(), error);
    });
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
