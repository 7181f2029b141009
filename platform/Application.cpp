#include "Application.h"

#include "Errors.h"

#include <QtGlobal>

namespace corvantis {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TApplication::SetExceptionHandler(ExceptionHandler handler) {
    m_exceptionHandler = std::move(handler);
}

void TApplication::ReportException(std::exception_ptr error) {
    if (!m_exceptionHandler) {
        qWarning("Unhandled error: %s", ExceptionMessage(error).c_str());
        return;
    }
    // A failing report must not take the event loop down with it.
    try {
        m_exceptionHandler(error);
    } catch (...) {
        qWarning("The error report itself failed");
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportException(std::current_exception());
        return true;  // the event was dealt with: its handler ran until it failed
    }
}

TApplication* TApplication::Instance() {
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

}  // namespace corvantis
