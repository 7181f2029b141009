/*
 * Shows an error in a modal critical box with one OK button, its text never read as rich text.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>

namespace corvantis {

void DesktopMessageBox::ShowError(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace corvantis
