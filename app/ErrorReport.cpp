#include "ErrorReport.h"

#include "Errors.h"
#include "MessageBox.h"

#include <QApplication>

namespace corvantis {

QString ErrorReportText(std::exception_ptr error) {
    return QString::fromStdString(UserMessageText(ExceptionMessage(error)));
}

void ShowErrorReport(IMessageBox& messageBox, std::exception_ptr error) {
    messageBox.ShowError(QApplication::activeWindow(), QString::fromLatin1(kApplicationTitle),
                         ErrorReportText(error));
}

bool RunReportingErrors(IMessageBox& messageBox, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        ShowErrorReport(messageBox, std::current_exception());
        return false;
    }
}

}  // namespace corvantis
