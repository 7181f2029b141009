#pragma once
// The About window and the Help action.

#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

namespace corvantis {

class IMessageBox;
class IShellOpener;

// The product web page address (a build setting).
QString ProductHomepage();

// Opens "help.txt" through the shell with programFolder as the working
// directory. A missing file or no program for it changes nothing.
void OpenHelpFile(IShellOpener& shell, const QString& programFolder);

// Top-left of a window of outer size `ownFrame` centred over the outer
// rectangle `mainFrame`, never left of or above `desktopTopLeft`. Halves are
// truncated toward zero.
QPoint CentredOver(const QRect& mainFrame, const QSize& ownFrame, const QPoint& desktopTopLeft);

}  // namespace corvantis

// The About window: made hidden at start, shown non-modal by "About",
// hidden by "Close" or its close box.
class TForm3 final : public QDialog {
    Q_OBJECT
public:
    // mainWindow: the window it is centred over on its first show (not its
    // parent: destruction order is the caller's). messageBox: where the
    // handlers' failures are reported.
    TForm3(corvantis::IShellOpener& shell, corvantis::IMessageBox& messageBox, QWidget* mainWindow);

    // Shows and raises; centred over the main window the first time only.
    void ShowAbout();

    void Label8Click();
    void Button2Click();

private:
    void CreateControls();
    void PlaceOverMainWindow();

    corvantis::IShellOpener& m_shell;
    corvantis::IMessageBox& m_messageBox;
    QWidget* m_mainWindow;
    bool m_shownBefore = false;

    QFrame* m_panel1 = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label8 = nullptr;
    QPushButton* m_button2 = nullptr;
};
