#pragma once
// A label that sizes its width to its caption and keeps its height.

#include <QLabel>

namespace corvantis {

class TLabel final : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 16;

    explicit TLabel(QWidget* parent = nullptr);

    // Plain text, no mnemonic, then the width that the text needs.
    void SetCaption(const QString& caption);
};

}  // namespace corvantis
