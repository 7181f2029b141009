#pragma once
// Message boxes behind an interface, so that tests read what the user
// would have been shown instead of waiting for a click.

class QString;
class QWidget;

namespace corvantis {

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // A modal box with the error icon and one OK button.
    virtual void ShowError(QWidget* parent, const QString& caption, const QString& text) = 0;
};

class DesktopMessageBox final : public IMessageBox {
public:
    void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
};

}  // namespace corvantis
