#pragma once
// A group box whose caption stands in the gap of the frame's top line, the
// frame starting half a text line down, so that controls placed for that
// look (the first row some 18 pixels down) sit inside the frame. Qt's
// Fusion group box puts the caption above the frame instead.

#include <QGroupBox>

namespace corvantis {

class TGroupBox final : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(const QString& caption, QWidget* parent = nullptr);

    // Where the frame runs, in the box's coordinates.
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvantis
