#include "platform/BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace corvantis {

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace corvantis
