#include "about/about.h"

#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <utility>

#include "platform/ErrorReport.h"
#include "platform/ShellOpen.h"

namespace corvantis {

QString ProductHomepage() { return QStringLiteral(CORVANTIS_HOMEPAGE); }

void OpenHelpFile(IShellOpener& shell, const QString& programFolder) {
    // The bare name with the folder as working directory, as a shell "open"
    // of a document next to the program is done; the shell resolves it.
    shell.Open(QStringLiteral("help.txt"), programFolder);
}

QPoint CentredOver(const QRect& mainFrame, const QSize& ownFrame, const QPoint& desktopTopLeft) {
    // C++ division truncates toward zero: a difference of -15 moves by -7.
    const int left = mainFrame.left() + (mainFrame.width() - ownFrame.width()) / 2;
    const int top = mainFrame.top() + (mainFrame.height() - ownFrame.height()) / 2;
    return {std::max(left, desktopTopLeft.x()), std::max(top, desktopTopLeft.y())};
}

}  // namespace corvantis

namespace {

constexpr int kClientWidth = 315;
constexpr int kClientHeight = 246;
const char* const kFontFace = "MS Sans Serif";

QFont FormFont(int pixelSize) {
    QFont font(QString::fromLatin1(kFontFace));
    font.setPixelSize(pixelSize);
    return font;
}

// The title is bold. The stand-in for "MS Sans Serif" on Linux is a bitmap
// face with no bold style, which Qt neither has nor emboldens: the title is
// then drawn twice, one pixel apart, as Windows emboldens a bitmap face.
QFont TitleFont() {
    QFont font = FormFont(13);
    font.setBold(true);
    return font;
}

class TTitleLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        const QFontInfo drawn(font());
        if (!font().bold() ||
            drawn.styleName().contains(QStringLiteral("Bold"), Qt::CaseInsensitive)) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QRect area = contentsRect();
        for (const int dx : {0, 1}) {
            style()->drawItemText(&painter, area.translated(dx, 0), static_cast<int>(alignment()),
                                  palette(), isEnabled(), text(), foregroundRole());
        }
    }
};

// A label that reports a click: a left press and its release inside it.
// Opening on release, not on press, lets the user move off to cancel.
class TClickLabel final : public QLabel {
public:
    TClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool clicked = m_pressed && event->button() == Qt::LeftButton &&
                             rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (clicked) m_onClick();
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

}  // namespace

TForm3::TForm3(corvantis::IShellOpener& shell, corvantis::IMessageBox& messageBox,
               QWidget* mainWindow)
    : QDialog(nullptr), m_shell(shell), m_messageBox(messageBox), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("About Corvantis"));
    // A fixed dialog frame: title bar and close box only, and on top of the
    // main window without being its child.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);
    setModal(false);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(FormFont(13));

    CreateControls();
}

void TForm3::CreateControls() {
    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel1->setLineWidth(1);
    m_panel1->setGeometry(5, 7, 305, 202);

    m_label1 = new TTitleLabel(QStringLiteral("Corvantis v1.1"), m_panel1);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setFont(TitleFont());
    m_label1->setGeometry(21, 15, 278, 20);

    m_label3 = new QLabel(QStringLiteral("WWW:"), m_panel1);
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_label3->setGeometry(21, 173, 42, 16);

    // Both handlers through Guarded: a failure is reported before it can
    // reach Qt's event dispatch.
    m_label8 = new TClickLabel(corvantis::ProductHomepage(), m_panel1,
                               corvantis::Guarded(m_messageBox, this, &TForm3::Label8Click));
    m_label8->setObjectName(QStringLiteral("Label8"));
    QFont link = FormFont(15);
    link.setUnderline(true);
    m_label8->setFont(link);
    QPalette linkPalette = m_label8->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    m_label8->setPalette(linkPalette);
    m_label8->setCursor(Qt::PointingHandCursor);
    m_label8->setGeometry(68, 173, 185, 16);

    m_button2 = new QPushButton(QStringLiteral("Close"), this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    m_button2->setGeometry(240, 215, 70, 25);
    connect(m_button2, &QPushButton::clicked, this,
            corvantis::Guarded(m_messageBox, this, &TForm3::Button2Click));
}

void TForm3::ShowAbout() {
    if (!m_shownBefore) {
        PlaceOverMainWindow();
        m_shownBefore = true;
    }
    // Owned by the main window for the desktop: no taskbar entry of its own.
    if (m_mainWindow && m_mainWindow->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(m_mainWindow->windowHandle());
    }
    // A window that is already visible keeps its place and only comes to
    // the front.
    show();
    raise();
    activateWindow();
}

void TForm3::PlaceOverMainWindow() {
    // Outer rectangles, as far as the window system reports frames; before
    // its first show this window's frame is not known yet, so its client
    // size stands in.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint desktopTopLeft = screen ? screen->virtualGeometry().topLeft() : QPoint(0, 0);
    const QRect mainFrame =
        m_mainWindow ? m_mainWindow->frameGeometry() : (screen ? screen->geometry() : QRect());
    move(corvantis::CentredOver(mainFrame, frameGeometry().size(), desktopTopLeft));
}

void TForm3::Label8Click() { m_shell.Open(corvantis::ProductHomepage(), QString()); }

void TForm3::Button2Click() { close(); }
