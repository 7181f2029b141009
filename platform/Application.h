#pragma once
// The application object with the program's top-level error report: an
// exception that leaves an event handler is caught where Qt dispatches the
// event and handed to one handler (the error message box), and the event
// loop goes on with the next event.

#include <QApplication>

#include <exception>
#include <functional>

namespace corvantis {

class TApplication final : public QApplication {
public:
    using ExceptionHandler = std::function<void(std::exception_ptr)>;

    TApplication(int& argc, char** argv);

    void SetExceptionHandler(ExceptionHandler handler);

    // Reports a failure that arose outside event dispatch (the window's
    // create step), the same way as one from a handler.
    void ReportException(std::exception_ptr error);

    bool notify(QObject* receiver, QEvent* event) override;

    // The running application when it is a TApplication, else nullptr.
    static TApplication* Instance();

private:
    ExceptionHandler m_exceptionHandler;
};

}  // namespace corvantis
