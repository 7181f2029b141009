// Program entry: the application object, the main window and the About
// window, the event loop, and the teardown in reverse order.

#include <QApplication>

#include "about/about.h"
#include "app/AppIcon.h"
#include "app/main.h"
#include "platform/ErrorReport.h"
#include "platform/FileOpenDialog.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/Screen.h"
#include "platform/ShellOpen.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(corvantis::kApplicationTitle));
    QApplication::setWindowIcon(corvantis::ApplicationIcon());
    corvantis::RegisterSubstituteFonts();

    corvantis::DesktopMessageBox messageBox;
    corvantis::DesktopFileOpenDialog fileOpenDialog;
    corvantis::DesktopShellOpener shellOpener;
    corvantis::DesktopScreen screen;

    TForm1 form1({fileOpenDialog, messageBox, shellOpener, screen}, corvantis::ProgramFolderText());
    corvantis::RunReportingErrors(messageBox, [&form1] { form1.FormCreate(); });
    // Made after the main window and destroyed before it.
    TForm3 form3(shellOpener, messageBox, &form1);
    form1.SetAboutForm(&form3);
    QObject::connect(&form1, &TForm1::Closed, &application, &QCoreApplication::quit);

    form1.show();
    return application.exec();
}
