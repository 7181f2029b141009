#include "platform/CheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace corvantis {

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TCheckBox::SetWordWrap(bool wrap) {
    m_wordWrap = wrap;
    update();
}

void TCheckBox::paintEvent(QPaintEvent* event) {
    if (!m_wordWrap) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    QStyleOptionButton indicator = option;
    indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextHideMnemonic;
    painter.drawItemText(contents, flags, option.palette, isEnabled(), option.text,
                         QPalette::WindowText);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics()
                         .boundingRect(contents, flags, option.text)
                         .adjusted(-1, 0, 1, 0)
                         .intersected(contents.adjusted(-1, 0, 1, 0));
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool TCheckBox::hitButton(const QPoint& pos) const {
    return m_wordWrap ? rect().contains(pos) : QCheckBox::hitButton(pos);
}

}  // namespace corvantis
