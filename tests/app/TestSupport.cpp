#include "tests/app/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "base/Errors.h"
#include "platform/ErrorReport.h"

namespace testing_support {

std::optional<QString> FakeFileOpenDialog::ChooseFile(
    QWidget*, const corvantis::FileOpenDialogSettings& settings) {
    shown.push_back(settings);
    // With the queue empty the dialog reports a cancel, so a test queues one name for each dialog
    // it expects to be answered.
    if (answers.empty()) return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingMessageBox::ShowError(QWidget*, const QString& caption, const QString& text) {
    shown.push_back({caption, text});
}

void RecordingShell::Open(const QString& target, const QString& workingDirectory) {
    if (!failure.isEmpty()) throw corvantis::Error(failure.toStdString());
    opened.emplace_back(target, workingDirectory);
}

QSize FixedScreen::PrimaryScreenSize() const {
    // The post-increment is reached only when failAfterFirst is set. The first call then returns
    // size, and every later call throws.
    if (failAfterFirst && m_asked++ > 0) throw corvantis::Error("Screen lost");
    return size;
}

QString Fixture(const QString& name) {
    return QStringLiteral(CORVANTIS_TEST_DATA_DIR "/app/") + name;
}

ProgramFolder::ProgramFolder() : m_savedWorkingFolder(QDir::currentPath()) {}

ProgramFolder::~ProgramFolder() { QDir::setCurrent(m_savedWorkingFolder); }

QString ProgramFolder::Path() const { return m_dir.path() + QLatin1Char('/'); }

QString ProgramFolder::File(const QString& name) const { return Path() + name; }

void ProgramFolder::CopyFixture(const QString& fixture, const QString& asName) {
    QFile::copy(Fixture(fixture), File(asName));
}

TForm1& WindowUnderTest::Build() {
    form = std::make_unique<TForm1>(corvantis::TForm1Services{dialog, messages, shell, screen},
                                    folder.Path());
    // Both settings folders are passed as std::string paths in the local 8-bit file name encoding,
    // with the user's folder first.
    form->SetConfigFolders({QFile::encodeName(userConfig.path()).toStdString(),
                            QFile::encodeName(systemConfig.path()).toStdString()});
    return *form;
}

TForm1& WindowUnderTest::Start() {
    Build();
    // The create step goes through RunReportingErrors with the same message box the window holds,
    // so a test looks in messages.shown for its failures.
    corvantis::RunReportingErrors(messages, [this] { form->FormCreate(); });
    return *form;
}

TForm1& WindowUnderTest::StartShown() {
    Start();
    form->show();
    form->activateWindow();
    // A window that never becomes active only logs a warning here, so the test goes on and its own
    // focus checks decide the result.
    if (!QTest::qWaitForWindowActive(form.get())) qWarning("The window did not become active");
    return *form;
}

}  // namespace testing_support
