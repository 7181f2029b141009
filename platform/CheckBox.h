#pragma once
// A check box whose caption can wrap onto further lines within the box's
// width; the box then lies vertically centred beside the caption's lines.

#include <QCheckBox>

namespace corvantis {

class TCheckBox final : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);

    void SetWordWrap(bool wrap);
    bool WordWrap() const { return m_wordWrap; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole control takes the click, as the caption may span lines.
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_wordWrap = false;
};

}  // namespace corvantis
