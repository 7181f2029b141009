/*
 * Drives the main window TForm1 through clicks, key presses and pastes, and checks its result
 * pages, statistics and wordlist labels, dictionaries and reported messages. Each test function
 * and each data row gets a new WindowUnderTest in g_window from init, which the helpers in the
 * anonymous namespace read; cleanup drops it and checks that no override cursor was left set. The
 * harness queues file-dialog answers, records shown dialogs, messages and shell opens, and
 * provides program, user and system folders, so startup loading, the load buttons, a
 * classification run and the Help and About buttons run without a desktop. loadAndProcess also
 * runs the core classification on the same file and compares its pages with the window's.
 */
#include "tests/app/MainWindowTest.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>

#include "about/about.h"
#include "base/FileText.h"
#include "classify/ClassificationResult.h"
#include "classify/DomainLines.h"
#include "classify/Run.h"
#include "platform/CheckBox.h"
#include "platform/Label.h"
#include "platform/Memo.h"
#include "platform/PageControl.h"
#include "tests/app/TestSupport.h"
#include "text/TextModel.h"

using testing_support::Fixture;
using testing_support::WindowUnderTest;

namespace {

// Created in init and reset in cleanup; the helpers below read it instead of taking the window as
// a parameter.
std::unique_ptr<WindowUnderTest> g_window;

// The domain list of the fixtures domains-*.txt, as "All Domains" shows it.
const QString kDomainList = QStringLiteral(
    "Shop.com\n  BlueSky.COM\t\ngo-on.com\ngreat-big-car.net\ngold-bar.com\n"
    "greatbigcar.co.uk\n4sale.com\nFoo_Bar.COM\nnodot\n.com\nblue.com\n");

// Pages in the order Memo2, Memo3, Memo6, Memo4, Memo7, Memo5, and what each holds.
const std::array<corvantis::DomainCategory, 6> kPageCategories = {
    corvantis::DomainCategory::OneWord,         corvantis::DomainCategory::TwoWord,
    corvantis::DomainCategory::ThreeWord,       corvantis::DomainCategory::TwoWordHyphen,
    corvantis::DomainCategory::ThreeWordHyphen, corvantis::DomainCategory::Other};

// The memo order matches kPageCategories, so entry i of the returned list is the page of category
// i, which loadAndProcess relies on.
QStringList PageTexts(const TForm1& form) {
    QStringList texts;
    for (const corvantis::TMemo* memo :
         {form.Memo2, form.Memo3, form.Memo6, form.Memo4, form.Memo7, form.Memo5})
        texts << memo->StoredText();
    return texts;
}

// Order: total, one, two and three words, the two hyphenated counts, then Other, the same order as
// kStatsAfterRun.
QStringList StatsLabels(const TForm1& form) {
    QStringList texts;
    for (const corvantis::TLabel* label : {form.Label10, form.Label1, form.Label2, form.Label14,
                                           form.Label3, form.Label15, form.Label11})
        texts << label->text();
    return texts;
}

QStringList WordlistLabels(const TForm1& form) {
    return {form.Label4->text(), form.Label5->text(), form.Label13->text()};
}

// kDomainList's 11 lines give 9 counted domains: the lines nodot and .com land on no page.
// BlueSky.COM is shown as BlueSky.com, 4sale.com as 4Sale.com, and Foo_Bar.COM, on the Other page,
// as foo_bar.com; BlueSky's leading spaces and trailing tab are gone.
const QStringList kSortedPages = {"Blue.com\nShop.com\n", "4Sale.com\nBlueSky.com\n",
                                  "GreatBigCar.co.uk\n",  "Gold-Bar.com\nGo-On.com\n",
                                  "Great-Big-Car.net\n",  "foo_bar.com\n"};
// The doubled backslash is C++ escaping: the labels read "2 word \w h" literally.
const QStringList kStatsAfterRun = {"Total domains: 9", "1 word: 2",       "2 word: 2", "3 word: 1",
                                    "2 word \\w h: 2",  "3 word \\w h: 1", "Other: 1"};

// A message under any caption but Corvantis adds the marker "wrong caption", so comparing with a
// list of plain texts also checks every caption.
QStringList ShownTexts() {
    QStringList texts;
    for (const auto& message : g_window->messages.shown) {
        texts << message.text;
        if (message.caption != QStringLiteral("Corvantis")) texts << "wrong caption";
    }
    return texts;
}

void Click(QWidget* button) {
    // Through Qt's event dispatch, as the user clicks: a failure that the
    // handler let escape would end the test run.
    QTest::mouseClick(button, Qt::LeftButton);
}

// Puts the wordlist fixture in the program folder as the first default, so a run classifies with a
// loaded Wordlist1.
TForm1& StartWithWordlist() {
    g_window->folder.CopyFixture("wordlist.txt", "wordlist.txt");
    return g_window->StartShown();
}

}  // namespace

// QTest calls init before each test function and before each data row, so no window state crosses
// rows.
void MainWindowTest::init() { g_window = std::make_unique<WindowUnderTest>(); }

// Checked after the window is gone: every path, failing ones included, must take back any override
// cursor it set.
void MainWindowTest::cleanup() {
    g_window.reset();
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// A missing default leaves its slot at 0 words, and no row may show a message.
void MainWindowTest::startupLoadsDefaultsNextToTheProgram_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("labels");
    QTest::addRow("all three") << QStringList{"wordlist.txt", "wordlist2.txt", "wordlist3.txt"}
                               << QStringList{"Wordlist1: 12 words", "Wordlist2: 2 words",
                                              "Wordlist3: 2 words"};
    QTest::addRow("only the second")
        << QStringList{"wordlist2.txt"}
        << QStringList{"Wordlist1: 0 words", "Wordlist2: 2 words", "Wordlist3: 0 words"};
    QTest::addRow("none") << QStringList{}
                          << QStringList{"Wordlist1: 0 words", "Wordlist2: 0 words",
                                         "Wordlist3: 0 words"};
}

void MainWindowTest::startupLoadsDefaultsNextToTheProgram() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, labels);
    for (const QString& file : files) g_window->folder.CopyFixture(file, file);
    // A folder under a default's name is passed over in silence.
    if (files.isEmpty()) QVERIFY(QDir(g_window->folder.Path()).mkdir("wordlist.txt"));
    // Started from another folder, as a shortcut or a shell elsewhere would,
    // which holds a decoy default of its own.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::copy(Fixture("wordlist3.txt"), elsewhere.filePath("wordlist.txt")));
    // The process's working folder is moved away; Start must make the program folder current
    // again.
    QDir::setCurrent(elsewhere.path());

    TForm1& form = g_window->Start();
    QCOMPARE(ShownTexts(), QStringList{});
    QCOMPARE(WordlistLabels(form), labels);
    QCOMPARE(QDir::current(), QDir(g_window->folder.Path()));
    // Every slot holds a dictionary object even when its file was missing, so later lookups need
    // no null check.
    QVERIFY(corvantis::Wordlist1 && corvantis::Wordlist2 && corvantis::Wordlist3);
    // Only the program folder's wordlist.txt may supply "shop": the decoy in the starting folder
    // is never read.
    QCOMPARE(corvantis::Wordlist1->Contains("shop"), files.contains("wordlist.txt"));
}

void MainWindowTest::startupStopsAtAnUnreadableDefault() {
    // Opens, then fails to read (EIO), whoever runs the test.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), g_window->folder.File("wordlist.txt")));
    g_window->folder.CopyFixture("wordlist2.txt", "wordlist2.txt");
    TForm1& form = g_window->Start();
    // One message, and wordlist2.txt, which loads in other tests, leaves slot 2 at 0 words:
    // loading stops at the first default that fails.
    QCOMPARE(ShownTexts(), QStringList{"I/O error 5."});
    QCOMPARE(WordlistLabels(form),
             (QStringList{"Wordlist1: 0 words", "Wordlist2: 0 words", "Wordlist3: 0 words"}));
    QVERIFY(corvantis::Wordlist1 && corvantis::Wordlist2 && corvantis::Wordlist3);
    // After the failure the slot objects still exist, empty.
    QVERIFY(!corvantis::Wordlist2->Contains("apple"));
    QCOMPARE(form.frameGeometry().width(), 620);  // placed before the loading
}

void MainWindowTest::startupTakesTheUsersDefaultsFirst_data() {
    // Each file as "place:name:fixture", place one of user, system and
    // program; the fixtures hold 12, 2 and 1 words.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("labels");
    // The user's wordlist.txt, holding the wordlist2 fixture, wins over the program's, so slot 1
    // shows 2 words, not 12.
    QTest::addRow("the user's before the program's")
        << QStringList{"user:wordlist.txt:wordlist2.txt", "program:wordlist.txt:wordlist.txt"}
        << QStringList{"Wordlist1: 2 words", "Wordlist2: 0 words", "Wordlist3: 0 words"};
    // Slot 2 takes the system folder's file, the 12-word wordlist fixture, over the program's
    // wordlist2.txt, while slot 1, present only in the program folder, comes from there.
    QTest::addRow("the machine's before the program's, each slot on its own")
        << QStringList{"system:wordlist2.txt:wordlist.txt", "program:wordlist.txt:wordlist.txt",
                       "program:wordlist2.txt:wordlist3.txt"}
        << QStringList{"Wordlist1: 12 words", "Wordlist2: 12 words", "Wordlist3: 0 words"};
    // The user's wordlist3.txt, the 2-word fixture, beats the system folder's 12-word copy.
    QTest::addRow("the user's before the machine's")
        << QStringList{"user:wordlist3.txt:wordlist2.txt", "system:wordlist3.txt:wordlist.txt"}
        << QStringList{"Wordlist1: 0 words", "Wordlist2: 0 words", "Wordlist3: 2 words"};
    // The empty fixture field makes a folder under the name; it is skipped and the program's file
    // fills slot 1.
    QTest::addRow("a folder under the name is passed over")
        << QStringList{"user:wordlist.txt:", "program:wordlist.txt:wordlist2.txt"}
        << QStringList{"Wordlist1: 2 words", "Wordlist2: 0 words", "Wordlist3: 0 words"};
}

void MainWindowTest::startupTakesTheUsersDefaultsFirst() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, labels);
    for (const QString& file : files) {
        const QStringList parts = file.split(QLatin1Char(':'));
        // Any place other than user or system means the program folder.
        const QString folder = parts[0] == "user"     ? g_window->userConfig.path()
                               : parts[0] == "system" ? g_window->systemConfig.path()
                                                      : g_window->folder.Path();
        const QString path = QDir(folder).filePath(parts[1]);
        if (parts[2].isEmpty()) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QVERIFY(QFile::copy(Fixture(parts[2]), path));
        }
    }
    TForm1& form = g_window->Start();
    QCOMPARE(ShownTexts(), QStringList{});
    QCOMPARE(WordlistLabels(form), labels);
}

// Button4, Button5 and Button2 serve slots 1, 2 and 3; the button names do not follow the slot
// order.
void MainWindowTest::loadButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("label");
    QTest::addRow("Wordlist1") << "Button4" << 1 << "Load Wordlist1"
                               << "wordlist2.txt"
                               << "apple"
                               << "Wordlist1: 2 words";
    QTest::addRow("Wordlist2") << "Button5" << 2 << "Load Wordlist2"
                               << "wordlist.txt"
                               << "sky"
                               << "Wordlist2: 12 words";
    QTest::addRow("Wordlist3") << "Button2" << 3 << "Load Wordlist3"
                               << "wordlist3.txt"
                               << "box"
                               << "Wordlist3: 2 words";
}

void MainWindowTest::loadButtons() {
    QFETCH(QString, button);
    QFETCH(int, slot);
    QFETCH(QString, title);
    QFETCH(QString, fixture);
    QFETCH(QString, word);
    QFETCH(QString, label);
    TForm1& form = g_window->StartShown();
    auto* loadButton = form.findChild<QPushButton*>(button);
    // Reads the global slot afresh on each call, so comparing pointers shows whether a load
    // replaced the dictionary object.
    const auto dictionary = [slot] {
        return slot == 1   ? corvantis::Wordlist1.get()
               : slot == 2 ? corvantis::Wordlist2.get()
                           : corvantis::Wordlist3.get();
    };
    const QStringList labelsBefore = WordlistLabels(form);

    // Cancel: nothing at all changes.
    QTemporaryDir clickFolder;
    QDir::setCurrent(clickFolder.path());
    // The pointer, not the contents, is kept: a cancel must not even rebuild the slot's
    // dictionary.
    const corvantis::TStringHashTrie* before = dictionary();
    Click(loadButton);
    QCOMPARE(dictionary(), before);
    QCOMPARE(WordlistLabels(form), labelsBefore);
    // One dialog per click; only the first click's settings are checked.
    QCOMPARE(g_window->dialog.shown.size(), std::size_t{1});
    const corvantis::FileOpenDialogSettings& settings = g_window->dialog.shown[0];
    QCOMPARE(settings.title, title);
    // Description and pattern pairs separated by '|', the text-file filter first, at index 0.
    QCOMPARE(settings.filter, QStringLiteral("Text file (*.txt)|*.txt|Any File (*.*)|*"));
    QCOMPARE(settings.filterIndex, 0);
    QCOMPARE(settings.defaultSuffix, QStringLiteral("txt"));
    // The working folder at the moment of the click.
    QCOMPARE(QDir(settings.initialFolder), QDir(clickFolder.path()));

    // A file: its words replace the slot's, the label counts its lines.
    g_window->dialog.answers.push_back(Fixture(fixture));
    // This click takes the queued answer; with none queued, as on the first click, the dialog
    // counts as cancelled.
    Click(loadButton);
    QCOMPARE(ShownTexts(), QStringList{});
    QVERIFY(dictionary()->Contains(word.toStdString()));
    QStringList labelsAfter = labelsBefore;
    // Only this slot's label changes: slot 2 loading wordlist.txt turns the second label into
    // "Wordlist2: 12 words".
    labelsAfter[slot - 1] = label;
    QCOMPARE(WordlistLabels(form), labelsAfter);

    // A name that does not exist: reported, the slot keeps words and label.
    const corvantis::TStringHashTrie* loaded = dictionary();
    g_window->dialog.answers.push_back(clickFolder.filePath("missing.txt"));
    Click(loadButton);
    QCOMPARE(ShownTexts(), QStringList{"File not found."});
    // The failed load keeps the same dictionary object, with the words of the earlier load.
    QCOMPARE(dictionary(), loaded);
    QVERIFY(dictionary()->Contains(word.toStdString()));
    QCOMPARE(WordlistLabels(form), labelsAfter);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainWindowTest::processFillsPagesAndLabels_data() {
    QTest::addColumn<bool>("sort");
    QTest::addColumn<QStringList>("pages");
    QTest::addRow("sorted") << true << kSortedPages;
    // Unsorted, each page keeps kDomainList's order: Shop.com before Blue.com, BlueSky.com before
    // 4Sale.com.
    QTest::addRow("in input order")
        << false << QStringList{"Shop.com\nBlue.com\n", "BlueSky.com\n4Sale.com\n",
                                "GreatBigCar.co.uk\n",  "Go-On.com\nGold-Bar.com\n",
                                "Great-Big-Car.net\n",  "foo_bar.com\n"};
}

void MainWindowTest::processFillsPagesAndLabels() {
    QFETCH(bool, sort);
    QFETCH(QStringList, pages);
    TForm1& form = StartWithWordlist();
    form.CheckBox1->setChecked(sort);
    form.Memo1->SetText(kDomainList);
    Click(form.Button1);
    QCOMPARE(ShownTexts(), QStringList{});
    QCOMPARE(PageTexts(form), pages);
    QCOMPARE(StatsLabels(form), kStatsAfterRun);
    QCOMPARE(form.Memo1->StoredText(), kDomainList);  // a run leaves the input alone

    // The next run starts afresh: nothing carries over.
    form.Memo1->SetText(QStringLiteral("Shop.com\n"));
    Click(form.Button1);
    // Only Shop.com is left; the other pages are emptied rather than keeping the first run's
    // lines.
    QCOMPARE(PageTexts(form), (QStringList{"Shop.com\n", "", "", "", "", ""}));
    QCOMPARE(form.Label10->text(), QStringLiteral("Total domains: 1"));
    // Labels size themselves to their new text.
    QCOMPARE(form.Label10->width(), form.Label10->sizeHint().width());
}

// A run that fails at its settings still empties the pages, while the statistics labels keep the
// earlier run's values and the input stays as it was.
void MainWindowTest::processWithABadLimitLeavesThePagesEmpty() {
    TForm1& form = StartWithWordlist();
    form.Memo1->SetText(kDomainList);
    Click(form.Button1);
    // The result pages are editable.
    QTest::keyClicks(form.Memo2, QStringLiteral("typed by the user"));
    QVERIFY(form.Memo2->StoredText().startsWith(QStringLiteral("typed by the user")));

    // A non-number in this limit field makes the second run's settings fail.
    form.ebxMaxWord2Length->setText(QStringLiteral("abc"));
    Click(form.Button1);
    QCOMPARE(ShownTexts(), QStringList{"'abc' is not a valid integer value."});
    // Even the text the user typed on Memo2 is gone.
    QCOMPARE(PageTexts(form), QStringList(6, QString()));
    QCOMPARE(StatsLabels(form), kStatsAfterRun);
    QCOMPARE(form.Memo1->StoredText(), kDomainList);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainWindowTest::allDomainsIsReadAsStored_data() {
    QTest::addColumn<QString>("entry");  // how the text gets into the box
    QTest::addColumn<QString>("text");
    // The UTF-8 bytes DomainListText must return before the run.
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QString>("total");
    // The expected text of Memo5, the Other page.
    QTest::addColumn<QString>("other");
    // A no-break space is neither space nor tab: the line keeps it, and so
    // does its name part. Lists pasted from web pages carry them.
    QTest::addRow("no-break space")
        << "set" << QStringLiteral("\u00a0shop.com\n") << QByteArray("\xc2\xa0shop.com\n")
        << "Total domains: 1" << QStringLiteral("\u00a0shop.com\n");
    // The no-break space line goes to Other while blue.com is counted too, making two domains.
    QTest::addRow("pasted no-break space")
        << "paste" << QStringLiteral("\u00a0shop.com\nblue.com")
        << QByteArray("\xc2\xa0shop.com\nblue.com") << "Total domains: 2"
        << QStringLiteral("\u00a0shop.com\n");
    // A line separator inside a paragraph is no line end.
    QTest::addRow("line separator") << "paste" << QStringLiteral("foo\u2028bar.com\n")
                                    << QByteArray(
                                           "foo\xe2\x80\xa8"
                                           "bar.com\n")
                                    << "Total domains: 1" << QStringLiteral("foo\u2028bar.com\n");
    // The box stores a pasted paragraph separator as a paragraph end, and
    // shows two lines: two lines are read.
    QTest::addRow("pasted paragraph separator")
        << "paste" << QStringLiteral("foo.com\u2029shop.com") << QByteArray("foo.com\nshop.com")
        << "Total domains: 2"
        << "foo.com\n";
    // Typed as foo.com, Return, shop.com, Return, Return: the empty last line is stored but not
    // counted, so two domains.
    QTest::addRow("Enter typed") << "type"
                                 << "foo.com\nshop.com\n\n"
                                 << QByteArray("foo.com\nshop.com\n\n") << "Total domains: 2"
                                 << "foo.com\n";
    // The byte-order mark stays a character of the line, and the name holding it lands on the
    // Other page.
    QTest::addRow("byte-order mark")
        << "set" << QStringLiteral("\ufeffshop.com\n") << QByteArray("\xef\xbb\xbfshop.com\n")
        << "Total domains: 1" << QStringLiteral("\ufeffshop.com\n");
    // The list ends at its first NUL, typed or loaded alike.
    QTest::addRow("NUL ends the list")
        << "set" << QString::fromUtf16(u"foo.com\n\0shop.com\n", 18)
        << QByteArray("foo.com\n\0shop.com\n", 18) << "Total domains: 1"
        << "foo.com\n";
}

// For the NUL row all 18 bytes, the NUL and the shop.com after it included, come back from
// DomainListText; only the run stops at the NUL and counts foo.com alone.
void MainWindowTest::allDomainsIsReadAsStored() {
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QByteArray, read);
    QFETCH(QString, total);
    QFETCH(QString, other);
    TForm1& form = StartWithWordlist();
    if (entry == "set") {
        form.Memo1->SetText(text);
    } else if (entry == "paste") {
        QApplication::clipboard()->setText(text);
        form.Memo1->Paste();
    } else {
        // Splitting on '\n' and pressing Return between the pieces enters each line end as a real
        // key press.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(form.Memo1, Qt::Key_Return);
            QTest::keyClicks(form.Memo1, lines[i]);
        }
    }
    // Checked before the click, so how the box stores text is told apart from how the run reads
    // it.
    QCOMPARE(QByteArray::fromStdString(form.DomainListText()), read);
    Click(form.Button1);
    QCOMPARE(ShownTexts(), QStringList{});
    QCOMPARE(form.Label10->text(), total);
    QCOMPARE(form.Memo5->StoredText(), other);
}

void MainWindowTest::loadAndProcess_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("pages");
    // LF, CR and CR LF files all put the same text, kDomainList, in the box.
    QTest::addRow("LF") << "domains-lf.txt" << kDomainList << kSortedPages;
    QTest::addRow("CR") << "domains-cr.txt" << kDomainList << kSortedPages;
    QTest::addRow("CR LF") << "domains-crlf.txt" << kDomainList << kSortedPages;
    // The batch tool's reader decompresses as it reads.
    QTest::addRow("gzip") << "domains-lf.txt.gz" << kDomainList << kSortedPages;
    // The last line is read although no line end follows it, and the box text gets one.
    QTest::addRow("no line end after the last line")
        << "domains-noeol.txt"
        << "shop.com\nblue.com\n"
        << QStringList{"Blue.com\nShop.com\n", "", "", "", "", ""};
    // The file's bytes are not valid UTF-8 and are decoded as Windows-1252: café.com keeps its é
    // and goes to the Other page.
    QTest::addRow("Windows-1252") << "domains-1252.txt"
                                  << QStringLiteral("caf\u00e9.com\nshop.com\n")
                                  << QStringList{"Shop.com\n", "",
                                                 "",           "",
                                                 "",           QStringLiteral("caf\u00e9.com\n")};
    QTest::addRow("NUL ends the list") << "domains-nul.txt"
                                       << "shop.com\nblue.com\n"
                                       << QStringList{"Blue.com\nShop.com\n", "", "", "", "", ""};
    // The byte-order mark is a character of the first line, as for the
    // batch tool: its name part holds it.
    QTest::addRow("UTF-8 byte-order mark")
        << "domains-bom.txt" << QStringLiteral("\ufeffshop.com\nblue.com\n")
        << QStringList{"Blue.com\n", "", "", "", "", QStringLiteral("\ufeffshop.com\n")};
    // Each line decoded on its own: one stray byte spoils only its line.
    QTest::addRow("a UTF-8 line, then a Windows-1252 one")
        << "domains-mixed.txt" << QStringLiteral("caf\u00e9.com\ncaf\u00e9s.com\n")
        << QStringList{"", "", "", "", "", QStringLiteral("caf\u00e9.com\ncaf\u00e9s.com\n")};
}

void MainWindowTest::loadAndProcess() {
    QFETCH(QString, fixture);
    QFETCH(QString, list);
    QFETCH(QStringList, pages);
    TForm1& form = StartWithWordlist();
    // Replaced by the load: the list column is the whole box text afterwards.
    form.Memo1->SetText(QStringLiteral("replaced.com\n"));
    g_window->dialog.answers.push_back(Fixture(fixture));
    Click(form.Button3);
    QCOMPARE(ShownTexts(), QStringList{});
    QCOMPARE(g_window->dialog.shown.at(0).title, QStringLiteral("Load domain list"));
    QCOMPARE(g_window->dialog.shown.at(0).defaultSuffix, QStringLiteral("txt"));
    QCOMPARE(form.Memo1->StoredText(), list);
    QCOMPARE(PageTexts(form), pages);

    // The window and the core agree on the file's bytes (for a plain file
    // decoded whole as the batch tool's whole-file reader does).
    const std::string bytes =
        corvantis::ReadWholeFile(QFile::encodeName(Fixture(fixture)).toStdString());
    // A gzip fixture's raw bytes are compressed, so for it the expected list, as UTF-8, is
    // classified instead of the decoded file.
    const bool compressed = fixture.endsWith(QStringLiteral(".gz"));
    // The same settings text and the three loaded dictionaries the window used, so a page
    // difference can only come from the window's path.
    const corvantis::ClassificationResult core = corvantis::RunClassification(
        compressed ? list.toUtf8().toStdString() : corvantis::DecodeDomainListText(bytes),
        corvantis::ReadClassifierSettings(form.SettingsText()),
        corvantis::Dictionaries{*corvantis::Wordlist1, *corvantis::Wordlist2,
                                *corvantis::Wordlist3});
    const QStringList shown = PageTexts(form);
    for (std::size_t i = 0; i < kPageCategories.size(); ++i) {
        // The core ends page lines with CR LF, which the text box stores as
        // a paragraph end.
        const QByteArray page =
            QByteArray::fromStdString(core.PageText(kPageCategories[i])).replace("\r\n", "\n");
        // Compared as UTF-8 bytes, so the Windows-1252 and mixed rows check the decoded characters
        // too.
        QCOMPARE(shown[static_cast<qsizetype>(i)].toUtf8(), page);
    }
}

void MainWindowTest::loadAndProcessCancelChangesNothing() {
    TForm1& form = StartWithWordlist();
    form.Memo1->SetText(kDomainList);
    Click(form.Button1);
    const QStringList pages = PageTexts(form);
    Click(form.Button3);  // no answer queued: the user cancels
    // The dialog was shown once and cancelled; box text, pages and labels keep the run's values.
    QCOMPARE(g_window->dialog.shown.size(), std::size_t{1});
    QCOMPARE(form.Memo1->StoredText(), kDomainList);
    QCOMPARE(PageTexts(form), pages);
    QCOMPARE(StatsLabels(form), kStatsAfterRun);
}

void MainWindowTest::loadAndProcessErrorsChangeNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::int64_t>("capacity");  // lines
    QTest::addColumn<QString>("message");
    // An absolute path in the temporary folder that no test creates.
    const QString missing = QDir(QDir::tempPath()).absoluteFilePath("no-such-list.txt");
    const std::int64_t limit = corvantis::TextModel::kMaxLineCount;
    QTest::addRow("missing file") << missing << limit
                                  << "Cannot open file \"" + missing + "\". File not found.";
    // The same missing name used as a folder gets a different message: Invalid filename, not File
    // not found.
    QTest::addRow("missing folder")
        << missing + "/x.txt" << limit
        << "Cannot open file \"" + missing + "/x.txt\". Invalid filename.";
    // Eleven lines and the empty one after them: one too many for eleven.
    QTest::addRow("over capacity") << Fixture("domains-lf.txt") << std::int64_t{11}
                                   << QStringLiteral("Text exceeds memo capacity.");
    // A gzip file cut short fails while decompressing and is reported before anything in the
    // window changes.
    QTest::addRow("cut-short gzip")
        << Fixture("domains-cut.txt.gz") << limit << QStringLiteral("Invalid compressed data.");
}

void MainWindowTest::loadAndProcessErrorsChangeNothing() {
    QFETCH(QString, file);
    QFETCH(std::int64_t, capacity);
    QFETCH(QString, message);
    TForm1& form = StartWithWordlist();
    // Only the over capacity row lowers the limit; the other rows keep kMaxLineCount.
    form.SetMemoCapacity(capacity);
    form.Memo1->SetText(kDomainList);
    Click(form.Button1);
    const QStringList pages = PageTexts(form);
    form.Memo1->SetText(QStringLiteral("blue.com\n"));  // typed after the run

    g_window->dialog.answers.push_back(file);
    Click(form.Button3);
    // Only the message: the box keeps the text typed after the run, and the pages and labels keep
    // the run's results, so no run started.
    QCOMPARE(ShownTexts(), QStringList{message});
    QCOMPARE(form.Memo1->StoredText(), QStringLiteral("blue.com\n"));
    QCOMPARE(PageTexts(form), pages);  // no run started
    QCOMPARE(StatsLabels(form), kStatsAfterRun);
}

void MainWindowTest::altWithALetterLeavesTheListAlone() {
    TForm1& form = g_window->StartShown();
    form.Memo1->SetText(QStringLiteral("shop.com\n"));
    form.Memo1->setFocus();
    // Retries until the focus change has arrived.
    QTRY_VERIFY(form.Memo1->hasFocus());
    // No control of the window has an accelerator: these letters are nobody's.
    for (const Qt::Key key : {Qt::Key_S, Qt::Key_P, Qt::Key_L, Qt::Key_X})
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    QCOMPARE(form.Memo1->StoredText(), QStringLiteral("shop.com\n"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    // A plain x lands at the start of the text: focus and caret stayed in Memo1, and the Alt
    // presses inserted nothing.
    QCOMPARE(form.Memo1->StoredText(), QStringLiteral("xshop.com\n"));
}

void MainWindowTest::helpAndAbout() {
    TForm1& form = g_window->StartShown();
    Click(form.Button6);
    QCOMPARE(g_window->shell.opened.size(), std::size_t{1});
    QCOMPARE(g_window->shell.opened[0].first, QStringLiteral("help.txt"));
    // Help opens the bare file name with the program folder as the working directory.
    QCOMPARE(g_window->shell.opened[0].second, g_window->folder.Path());

    TForm3 about(g_window->shell, g_window->messages, &form);
    // The About window here is a local of this function, so it is detached before it goes out of
    // scope.
    form.SetAboutForm(&about);
    QVERIFY(!about.isVisible());
    Click(form.Button7);
    QVERIFY(about.isVisible());
    // A second click shows the same window again; no other About window is made.
    Click(form.Button7);  // still the one window
    QVERIFY(about.isVisible());
    form.SetAboutForm(nullptr);
}

void MainWindowTest::failuresOutsideTheRunButtonsAreReported_data() {
    QTest::addColumn<QString>("message");
    QTest::addRow("Help, no program for it") << "No program for help.txt.";
    // Framed after its first show, the window places itself again in its
    // move and resize events.
    QTest::addRow("placing again once framed, the screen gone") << "Screen lost.";
}

void MainWindowTest::failuresOutsideTheRunButtonsAreReported() {
    QFETCH(QString, message);
    // The row is chosen by its tag; the message column is what each path must report.
    const bool help = QTest::currentDataTag() == QByteArray("Help, no program for it");
    if (help) {
        // Set before the start, so the shell fails on the Help button's open; the window reports
        // the text with a full stop added.
        g_window->shell.failure = QStringLiteral("No program for help.txt");
        Click(g_window->StartShown().Button6);
    } else {
        // The first screen lookup succeeds, so the window is placed; every later one fails.
        g_window->screen.failAfterFirst = true;
        TForm1& form = g_window->Start();
        // The offscreen platform frames a window as it first shows it; a
        // show event before that stands in for a window manager that frames
        // it only later.
        QShowEvent unframedShow;
        // A show event before framing must report nothing: the second placing waits until the
        // window is framed.
        QCoreApplication::sendEvent(&form, &unframedShow);
        QCOMPARE(ShownTexts(), QStringList{});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    // Either failure is reported as exactly one message, and the window stays visible.
    QCOMPARE(ShownTexts(), QStringList{message});
    QVERIFY(g_window->form->isVisible());
}
