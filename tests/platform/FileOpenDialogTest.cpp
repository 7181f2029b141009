#include "tests/platform/FileOpenDialogTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/FileOpenDialog.h"

using corvantis::FileDialogFilter;

Q_DECLARE_METATYPE(std::vector<corvantis::FileDialogFilter>)

namespace {

const QString kTextFileFilter = QStringLiteral("Text file (*.txt)|*.txt|Any File (*.*)|*");

// Runs inspect on the file dialog once it is up, then closes it by close().
// A second timer closes any modal window that is left, so a failure cannot
// leave the test waiting for a user.
void WhenDialogShows(const std::function<void(QFileDialog&)>& inspect,
                     const std::function<void(QFileDialog&)>& close) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect, close] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        inspect(*dialog);
        close(*dialog);
    });
    poll->start();
    QTimer::singleShot(5000, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
}

}  // namespace

void FileOpenDialogTest::parseFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<std::vector<FileDialogFilter>>("parsed");
    QTest::addColumn<QStringList>("qtFilters");
    QTest::addRow("text or any file")
        << kTextFileFilter
        << std::vector<FileDialogFilter>{{"Text file (*.txt)", "*.txt"}, {"Any File (*.*)", "*"}}
        << QStringList{"Text file (*.txt) (*.txt)", "Any File (*.*) (*)"};
    QTest::addRow("several patterns") << QStringLiteral("Lists|*.txt;*.lst")
                                      << std::vector<FileDialogFilter>{{"Lists", "*.txt;*.lst"}}
                                      << QStringList{"Lists (*.txt *.lst)"};
    QTest::addRow("name without pattern dropped")
        << QStringLiteral("Text|*.txt|Orphan") << std::vector<FileDialogFilter>{{"Text", "*.txt"}}
        << QStringList{"Text (*.txt)"};
    QTest::addRow("empty") << QString() << std::vector<FileDialogFilter>{} << QStringList{};
}

void FileOpenDialogTest::parseFilter() {
    QFETCH(QString, filter);
    QFETCH(std::vector<FileDialogFilter>, parsed);
    QFETCH(QStringList, qtFilters);
    QVERIFY(corvantis::ParseDialogFilter(filter) == parsed);
    QCOMPARE(corvantis::QtNameFilters(parsed), qtFilters);
}

void FileOpenDialogTest::desktopDialogShowsTheSettings() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    corvantis::FileOpenDialogSettings settings;
    settings.title = QStringLiteral("Load Wordlist1");
    settings.filter = kTextFileFilter;
    settings.filterIndex = 0;
    settings.defaultSuffix = QStringLiteral("txt");
    settings.initialFolder = folder.path();

    QString title, shownFolder, selectedFilter, suffix, anyFilePattern;
    QStringList shownNames;
    bool anyFileMode = false;
    WhenDialogShows(
        [&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            shownFolder = dialog.directory().absolutePath();
            suffix = dialog.defaultSuffix();
            anyFileMode = dialog.fileMode() == QFileDialog::AnyFile;
            if (auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < combo->count(); ++i) shownNames << combo->itemText(i);
                selectedFilter = combo->currentText();
            }
            // "Any File (*.*)" must list names without a dot too.
            dialog.selectNameFilter(dialog.nameFilters().value(1));
            if (auto* model = dialog.findChild<QFileSystemModel*>())
                anyFilePattern = model->nameFilters().join(QLatin1Char(' '));
        },
        [](QFileDialog& dialog) {
            dialog.selectFile(QStringLiteral("chosen"));
            static_cast<QDialog&>(dialog).accept();  // QFileDialog's own is protected
        });
    corvantis::DesktopFileOpenDialog opener;
    const std::optional<QString> chosen = opener.ChooseFile(nullptr, settings);

    QCOMPARE(title, settings.title);
    QCOMPARE(QDir(shownFolder), QDir(folder.path()));
    QCOMPARE(shownNames, (QStringList{"Text file (*.txt)", "Any File (*.*)"}));
    QCOMPARE(selectedFilter, QStringLiteral("Text file (*.txt)"));
    QCOMPARE(anyFilePattern, QStringLiteral("*"));
    QCOMPARE(suffix, QStringLiteral("txt"));
    QVERIFY(anyFileMode);
    // A name that does not exist is accepted, with the default suffix.
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, QDir(folder.path()).filePath(QStringLiteral("chosen.txt")));
}

void FileOpenDialogTest::desktopDialogCancelGivesNothing() {
    WhenDialogShows([](QFileDialog&) {}, [](QFileDialog& dialog) { dialog.reject(); });
    corvantis::DesktopFileOpenDialog opener;
    QVERIFY(!opener.ChooseFile(nullptr, {}).has_value());
}
