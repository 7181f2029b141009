#pragma once
// The top-level error report: every failure that ends a handler, and one
// that ends the main window's create step, is shown in one message box
// captioned with the application title, with the error icon and one OK
// button, its message ending in "." by the core's rule.

#include <QString>

#include <exception>
#include <functional>

namespace corvantis {

class IMessageBox;

inline constexpr char kApplicationTitle[] = "Corvantis";

// The message the box shows for error.
QString ErrorReportText(std::exception_ptr error);

// Shows the box over the active window.
void ShowErrorReport(IMessageBox& messageBox, std::exception_ptr error);

// Runs step; a failure is shown and ends only the step. False after one.
bool RunReportingErrors(IMessageBox& messageBox, const std::function<void()>& step);

}  // namespace corvantis
