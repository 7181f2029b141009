#pragma once
// Stand-ins for the desktop services of the main window, and a program
// folder of its own for each test.

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "app/main.h"
#include "platform/FileOpenDialog.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/ShellOpen.h"

namespace testing_support {

// Answers each dialog with the next queued name, or a cancel when none is
// left, and keeps what each dialog was asked to show.
class FakeFileOpenDialog final : public corvantis::IFileOpenDialog {
public:
    std::optional<QString> ChooseFile(QWidget* owner,
                                      const corvantis::FileOpenDialogSettings& settings) override;
    std::deque<QString> answers;
    std::vector<corvantis::FileOpenDialogSettings> shown;
};

// Records what it opens; with `failure` set it throws that instead.
class RecordingShell final : public corvantis::IShellOpener {
public:
    void Open(const QString& target, const QString& workingDirectory) override;
    std::vector<std::pair<QString, QString>> opened;
    QString failure;
};

// With `failAfterFirst`, every question after the first throws "Screen lost".
class FixedScreen final : public corvantis::IScreen {
public:
    QSize PrimaryScreenSize() const override;
    std::optional<corvantis::ScreenRect> TaskbarRect() const override { return taskbar; }
    QSize size{1024, 768};
    std::optional<corvantis::ScreenRect> taskbar;
    bool failAfterFirst = false;

private:
    mutable int m_asked = 0;
};

struct ShownMessage {
    QString caption;
    QString text;
};

class RecordingMessageBox final : public corvantis::IMessageBox {
public:
    void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
    std::vector<ShownMessage> shown;
};

// Full path of a fixture in tests/data/app.
QString Fixture(const QString& name);

// A temporary program folder; the working folder is put back afterwards.
class ProgramFolder final {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    QString Path() const;  // ends with "/"
    QString File(const QString& name) const;
    void CopyFixture(const QString& fixture, const QString& asName);

private:
    QTemporaryDir m_dir;
    QString m_savedWorkingFolder;
};

// A main window over stand-ins, in a program folder of its own, with a
// user's and a machine's settings folder of its own (empty), so that no
// default wordlist of the machine's reaches a test.
struct WindowUnderTest {
    FakeFileOpenDialog dialog;
    RecordingMessageBox messages;
    RecordingShell shell;
    FixedScreen screen;
    ProgramFolder folder;
    QTemporaryDir userConfig;
    QTemporaryDir systemConfig;
    std::unique_ptr<TForm1> form;

    // Builds the window (design values only).
    TForm1& Build();
    // Builds it and runs its create step as the program does, errors shown.
    TForm1& Start();
    // Starts it and shows it, active.
    TForm1& StartShown();
};

}  // namespace testing_support
