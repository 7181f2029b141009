#include "platform/Label.h"

namespace corvantis {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    resize(width(), kDefaultHeight);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    resize(sizeHint().width(), height());
}

}  // namespace corvantis
