#pragma once
// The top-level error report: every failure that ends a handler, and one
// that ends the main window's create step, is shown in one message box
// captioned with the application title, with the error icon and one OK
// button, its message ending in "." by the core's rule.
//
// Failures are caught where our code is entered from Qt (a connected
// handler, an event override), never after they have passed through Qt's
// own frames: Qt is not exception-safe, and an exception thrown through its
// event dispatch is undefined behaviour there.

#include <QString>
#include <exception>
#include <utility>

namespace corvantis {

class IMessageBox;

inline constexpr char kApplicationTitle[] = "Corvantis";

// The message the box shows for error.
QString ErrorReportText(std::exception_ptr error);

// Shows the box over the active window.
void ShowErrorReport(IMessageBox& messageBox, std::exception_ptr error);

// Shows the exception being handled; only inside a catch block. Never
// throws: should the report itself fail, it is written to the log instead.
void ReportCurrentException(IMessageBox& messageBox) noexcept;

// Runs step; a failure is shown and ends only the step. False after one.
template <typename Step>
bool RunReportingErrors(IMessageBox& messageBox, Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        ReportCurrentException(messageBox);
        return false;
    }
}

// A handler for connect() or a callback that Qt calls: runs (object->*handler)()
// with its failures reported in messageBox, so none reaches Qt.
template <typename Object>
auto Guarded(IMessageBox& messageBox, Object* object, void (Object::*handler)()) {
    return [&messageBox, object, handler]() noexcept {
        RunReportingErrors(messageBox, [object, handler] { (object->*handler)(); });
    };
}

}  // namespace corvantis
