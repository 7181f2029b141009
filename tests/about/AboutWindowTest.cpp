// The About window and the Help action, on the offscreen platform.

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <set>

#include "about/about.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "tests/about/RecordingShellOpener.h"

using corvantis::CentredOver;
using corvantis::OpenHelpFile;
using corvantis::ProductHomepage;

namespace {

// Records each error the About window reports as "caption: text" instead of showing a box, so a
// test compares the whole list of reports, and an empty list means nothing was reported.
class RecordingMessageBox final : public corvantis::IMessageBox {
public:
    void ShowError(QWidget*, const QString& caption, const QString& text) override {
        shown << caption + QStringLiteral(": ") + text;
    }
    QStringList shown;
};

// Collects the top-level widgets that are visible at the moment of the call; comparing two such
// sets shows whether a call in between opened any window.
std::set<QWidget*> VisibleTopLevels() {
    std::set<QWidget*> visible;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) visible.insert(w);
    return visible;
}

}  // namespace

// QTest runs each private slot as a test, with init before and cleanup after it, once per row for
// a slot with a _data partner; every test and row thus starts with a fresh shell recorder, message
// list, main window and About window.
class AboutWindowTest final : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Assigning a new recorder clears both the recorded calls and any failure text that an
        // earlier test set.
        m_shell = RecordingShellOpener();
        m_messages.shown.clear();
        m_main = std::make_unique<QWidget>();
        // The same outer rectangle as the first row of FirstShowCentredOverMainWindow_data, so a
        // first show lands at 242, 246 unless a test moves the main window.
        m_main->setGeometry(90, 0, 620, 738);
        // The main window is handed in, yet WindowProperties expects no Qt parent: the About
        // window stays a top-level window of its own.
        m_about = std::make_unique<TForm3>(m_shell, m_messages, m_main.get());
    }
    void cleanup() {
        // The About window is destroyed first, so it never outlives the main window it was given.
        m_about.reset();
        m_main.reset();
    }

    void WindowProperties() {
        TForm3& about = *m_about;
        QVERIFY(!about.isVisible());
        QCOMPARE(about.objectName(), QStringLiteral("TForm3"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Corvantis"));
        QVERIFY(!about.isModal());
        QVERIFY(about.parent() == nullptr);

        const Qt::WindowFlags flags = about.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        // Equal size, minimum and maximum leave the window no room to resize; 315 by 246 is also
        // the size the centring rows below compute with.
        QCOMPARE(about.size(), QSize(315, 246));
        QCOMPARE(about.minimumSize(), QSize(315, 246));
        QCOMPARE(about.maximumSize(), QSize(315, 246));

        QVERIFY(about.autoFillBackground());
        // The two palette roles are compared with each other, not with fixed colours, so the check
        // holds under any style's palette.
        QCOMPARE(about.palette().color(QPalette::Window), about.palette().color(QPalette::Button));
        QCOMPARE(about.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(about.font().pixelSize(), 13);

        auto* panel = about.findChild<QFrame*>(QStringLiteral("Panel1"));
        QVERIFY(panel);
        QCOMPARE(panel->frameShape(), QFrame::Panel);
        QCOMPARE(panel->frameShadow(), QFrame::Raised);
    }

    void Controls_data() {
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");
        // A preprocessor value shared with LinkLooksLikeALink, which checks that ProductHomepage
        // returns the same string, so the shown link and the opened address cannot differ.
        const QString homepage = QStringLiteral(CORVANTIS_EXPECTED_HOMEPAGE);
        // name                          parent    left top width height  text
        QTest::newRow("Panel1") << "TForm3" << QRect(5, 7, 305, 202) << QString() << 13 << false
                                << false;
        QTest::newRow("Label1") << "Panel1" << QRect(21, 15, 278, 20) << "Corvantis v1.1" << 13
                                << true << false;
        QTest::newRow("Label3") << "Panel1" << QRect(21, 173, 42, 16) << "WWW:" << 13 << false
                                << false;
        // Only the link is larger (15 pixels) and underlined; every other row keeps the window's
        // 13-pixel regular face, bold only on the title.
        QTest::newRow("Label8") << "Panel1" << QRect(68, 173, 185, 16) << homepage << 15 << false
                                << true;
        QTest::newRow("Button2") << "TForm3" << QRect(240, 215, 70, 25) << "Close" << 13 << false
                                 << false;
    }
    void Controls() {
        QFETCH(QString, parentName);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, underline);

        // Each row's tag is a control's object name, so the tag doubles as the name looked up; a
        // renamed control fails here with its name printed.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        auto* control = m_about->findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->parentWidget()->objectName(), parentName);
        QCOMPARE(control->geometry(), place);
        QCOMPARE(control->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(control->font().pixelSize(), pixelSize);
        QCOMPARE(control->font().bold(), bold);
        QCOMPARE(control->font().underline(), underline);
        // Panel1 is a frame, neither label nor button, so its empty text column is never compared.
        if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
    }

    void TitleIsDrawnBold() {
        // As the program starts: the look-alike faces registered first.
        corvantis::RegisterSubstituteFonts();
        TForm3 about(m_shell, m_messages, m_main.get());
        about.show();
        // The grabs below need a shown, exposed window so that the title is drawn with the fonts
        // registered above.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* title = about.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(title);
        // Drawn, the title has more ink than the same label drawn regular:
        // asking for bold is not enough where the face has no bold.
        QLabel regular(title->text());
        // The comparison label copies the title's text, face, pixel size and widget size and drops
        // only the bold, so the two grabs differ in weight alone.
        QFont font = title->font();
        font.setBold(false);
        regular.setFont(font);
        regular.resize(title->size());
        // Counts the pixels whose grey value lies in the darker half of the 0 to 255 scale.
        const auto ink = [](QWidget& widget) {
            const QImage image = widget.grab().toImage();
            int dark = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
            return dark;
        };
        // Integer arithmetic: with 400 dark pixels in the regular label the title needs more than
        // 500, at least a quarter more ink.
        QVERIFY(ink(*title) > ink(regular) * 5 / 4);
    }

    void LinkLooksLikeALink() {
        auto* link = m_about->findChild<QLabel*>(QStringLiteral("Label8"));
        QVERIFY(link);
        QCOMPARE(ProductHomepage(), QStringLiteral(CORVANTIS_EXPECTED_HOMEPAGE));
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }

    void ShownTwiceIsOneWindow() {
        m_about->ShowAbout();
        m_about->move(40, 50);
        m_about->ShowAbout();
        QVERIFY(m_about->isVisible());
        int visibleAbouts = 0;
        // Every visible TForm3 is counted rather than one pointer checked, so a second About
        // window created by the second call would show up as a count of 2.
        for (QWidget* w : VisibleTopLevels())
            if (qobject_cast<TForm3*>(w)) {
                ++visibleAbouts;
                QCOMPARE(w, m_about.get());
            }
        QCOMPARE(visibleAbouts, 1);
        // A second "About" only raises: no re-centring over the main window.
        QCOMPARE(m_about->pos(), QPoint(40, 50));
    }

    void FirstShowCentredOverMainWindow_data() {
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QPoint>("expected");
        // 90 + (620 − 315) / 2 = 242 and 0 + (738 − 246) / 2 = 246.
        QTest::newRow("centred") << QRect(90, 0, 620, 738) << QPoint(242, 246);
        // x: 400 + (300 − 315) / 2 = 400 − 7 = 393, as −7.5 truncates to −7; y: 300 + (240 − 246)
        // / 2 = 297.
        QTest::newRow("narrower main window, halves truncated toward zero")
            << QRect(400, 300, 300, 240) << QPoint(393, 297);
        // The centred point would be −57, −73; each coordinate is raised to the bound at 0.
        QTest::newRow("main window at the desktop's corner")
            << QRect(0, 0, 200, 100) << QPoint(0, 0);
        QTest::newRow("main window off the desktop") << QRect(-900, -700, 620, 500) << QPoint(0, 0);
        // x: −400 + 152 = −248, raised to 0; y: 100 + (500 − 246) / 2 = 227, already inside,
        // stays.
        QTest::newRow("clamped on one axis only") << QRect(-400, 100, 620, 500) << QPoint(0, 227);
    }
    void FirstShowCentredOverMainWindow() {
        QFETCH(QRect, mainFrame);
        QFETCH(QPoint, expected);
        // Never shown, so its outer rectangle is exactly what was set.
        m_main->setGeometry(mainFrame);
        QCOMPARE(m_main->frameGeometry(), mainFrame);
        m_about->ShowAbout();
        QCOMPARE(m_about->pos(), expected);
    }

    void CentredOverDesktopNotAtOrigin_data() {
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QPoint>("expected");
        // A second monitor left of the primary one puts the desktop's corner
        // at negative coordinates; that corner, not 0,0, is the bound.
        QTest::newRow("inside the desktop, left of 0")
            << QRect(-1000, 0, 620, 500) << QPoint(-848, 127);
        // x: −1400 + (100 − 315) / 2 = −1507, raised to −1280; y: −300 + (100 − 246) / 2 = −373,
        // raised to −200.
        QTest::newRow("beyond the desktop's corner")
            << QRect(-1400, -300, 100, 100) << QPoint(-1280, -200);
    }
    void CentredOverDesktopNotAtOrigin() {
        QFETCH(QRect, mainFrame);
        QFETCH(QPoint, expected);
        // CentredOver is called directly with the desktop's corner at −1280, −200; the first row
        // gives −1000 + 152 = −848 and 0 + 127 = 127, both inside the bound and so unchanged.
        QCOMPARE(CentredOver(mainFrame, QSize(315, 246), QPoint(-1280, -200)), expected);
    }

    // After its first show the window keeps its own position: hidden by Close or by the close box
    // and shown again, it is not re-centred.
    void ReappearsWhereItWas() {
        m_about->ShowAbout();
        const QPoint first = m_about->pos();

        QTest::mouseClick(m_about->findChild<QPushButton*>(QStringLiteral("Button2")),
                          Qt::LeftButton);
        QVERIFY(!m_about->isVisible());
        m_main->move(300, 200);  // must not pull the About window along
        m_about->ShowAbout();
        QVERIFY(m_about->isVisible());
        QCOMPARE(m_about->pos(), first);

        // Moved by the user, then closed with the close box.
        m_about->move(17, 23);
        // close() returning true means the window accepted closing; the same object is shown again
        // below, at the position the user gave it.
        QVERIFY(m_about->close());
        QVERIFY(!m_about->isVisible());
        m_about->ShowAbout();
        QCOMPARE(m_about->pos(), QPoint(17, 23));
    }

    void OpenAboutDoesNotKeepTheProgramRunning() {
        m_main->show();
        m_about->ShowAbout();
        // The program's event loop ends on the main window's close alone;
        // the fallback timer fails the test if the About window holds it up.
        QTimer::singleShot(0, m_main.get(), [this] { m_main->close(); });
        // Exit code 1 marks the timeout, so exec returning 0 shows the loop ended through the main
        // window's close queued above, which runs only once exec has started the loop.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
    }

    void LinkClickOpensHomepage_data() {
        QTest::addColumn<bool>("opens");
        QTest::newRow("left click") << true;
        QTest::newRow("right click") << false;
        QTest::newRow("pressed, released off the link") << false;
    }
    void LinkClickOpensHomepage() {
        QFETCH(bool, opens);
        m_about->ShowAbout();
        auto* link = m_about->findChild<QLabel*>(QStringLiteral("Label8"));
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "left click") {
            QTest::mouseClick(link, Qt::LeftButton);
        } else if (tag == "right click") {
            QTest::mouseClick(link, Qt::RightButton);
        } else {
            QTest::mousePress(link, Qt::LeftButton);
            // The press lands on the link but the release lies 20 pixels past its right edge,
            // which must not count as a click.
            QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, 5));
        }
        if (opens) {
            // Exactly one open, of the homepage, with no working directory.
            QCOMPARE(m_shell.calls.size(), std::size_t{1});
            QCOMPARE(m_shell.calls[0].target, ProductHomepage());
            QVERIFY(m_shell.calls[0].workingDirectory.isEmpty());
        } else {
            QVERIFY(m_shell.calls.empty());
        }
        // No row may report an error, whether it opened the link or not.
        QCOMPARE(m_messages.shown, QStringList{});
    }

    void LinkFailureIsReportedByTheWindow() {
        // Reported where the click arrives: thrown on into Qt's event
        // dispatch, it would end the test run.
        m_shell.failure = QStringLiteral("No browser");
        m_about->ShowAbout();
        QTest::mouseClick(m_about->findChild<QLabel*>(QStringLiteral("Label8")), Qt::LeftButton);
        // The thrown text comes back with a full stop added, under the caption Corvantis, and the
        // window stays open with a working Close button.
        QCOMPARE(m_messages.shown, QStringList{"Corvantis: No browser."});
        QVERIFY(m_about->isVisible());
        QTest::mouseClick(m_about->findChild<QPushButton*>(QStringLiteral("Button2")),
                          Qt::LeftButton);
        QVERIFY(!m_about->isVisible());
    }

    void HelpOpensHelpTxtFromProgramFolder() {
        // The folder goes through with its trailing slash as the working directory, while the
        // target stays the bare file name.
        OpenHelpFile(m_shell, QStringLiteral("/opt/corvantis/"));
        QCOMPARE(m_shell.calls.size(), std::size_t{1});
        QCOMPARE(m_shell.calls[0],
                 (ShellCall{QStringLiteral("help.txt"), QStringLiteral("/opt/corvantis/")}));
    }

    void MissingHelpChangesNothing() {
        QTemporaryDir emptyFolder;
        QVERIFY(emptyFolder.isValid());
        m_main->show();
        const std::set<QWidget*> before = VisibleTopLevels();

        // The recorder is still called once although the folder holds no help.txt; the desktop
        // opener, called next on the same folder, must open no window and leave no modal box.
        OpenHelpFile(m_shell, emptyFolder.path() + QLatin1Char('/'));
        corvantis::DesktopShellOpener desktop;
        OpenHelpFile(desktop, emptyFolder.path() + QLatin1Char('/'));
        // Lets any window that the desktop opener caused be shown before the sets are compared.
        QApplication::processEvents();

        QCOMPARE(m_shell.calls.size(), std::size_t{1});
        QCOMPARE(VisibleTopLevels(), before);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!m_about->isVisible());
    }

private:
    RecordingShellOpener m_shell;
    RecordingMessageBox m_messages;
    std::unique_ptr<QWidget> m_main;
    // Rebuilt in init, so position and visibility never carry from one test to the next.
    std::unique_ptr<TForm3> m_about;
};

QTEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
