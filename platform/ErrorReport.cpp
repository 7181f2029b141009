#include "platform/ErrorReport.h"

#include <QApplication>
#include <cstdio>
#include <string>

#include "base/Errors.h"
#include "platform/MessageBox.h"

namespace corvantis {

QString ErrorReportText(std::exception_ptr error) {
    return QString::fromStdString(UserMessageText(ExceptionMessage(error)));
}

void ShowErrorReport(IMessageBox& messageBox, std::exception_ptr error) {
    messageBox.ShowError(QApplication::activeWindow(), QString::fromLatin1(kApplicationTitle),
                         ErrorReportText(error));
}

void ReportCurrentException(IMessageBox& messageBox) noexcept {
    const std::exception_ptr error = std::current_exception();
    try {
        ShowErrorReport(messageBox, error);
    } catch (...) {
        // No box could be shown (out of memory, most likely): the log is all
        // that is left. Unbuffered stderr writes without allocating.
        std::fputs("Corvantis: an error could not be shown", stderr);
        try {
            const std::string message = ExceptionMessage(error);
            std::fprintf(stderr, ": %s", message.c_str());
        } catch (...) {
        }
        std::fputs("\n", stderr);
    }
}

}  // namespace corvantis
