#pragma once
// The file-open dialog behind an interface: the window states what the
// dialog offers, a desktop implementation shows it, and tests answer it.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace corvantis {

// One choice of a dialog's filter: the text the user picks and the
// patterns it lists (";"-separated, "*" for every file).
struct FileDialogFilter {
    QString name;
    QString pattern;

    friend bool operator==(const FileDialogFilter&, const FileDialogFilter&) = default;
};

// "Name|pattern|Name|pattern..." into its choices; a name without a pattern
// after it is dropped.
std::vector<FileDialogFilter> ParseDialogFilter(const QString& filter);

// Qt name filters that show each choice's name as written and match by its
// pattern alone, so that "Any File (*.*)" with "*" also lists names without
// a dot. Meant for a dialog with QFileDialog::HideNameFilterDetails.
QStringList QtNameFilters(const std::vector<FileDialogFilter>& filters);

struct FileOpenDialogSettings {
    QString title;
    QString filter;         // "Name|pattern|..." as above
    int filterIndex = 0;    // the choice selected at first, from 0
    QString defaultSuffix;  // appended to a typed name without one
    QString initialFolder;
    // The chosen name need not exist; the caller reports a missing file.
};

class IFileOpenDialog {
public:
    virtual ~IFileOpenDialog() = default;
    // The chosen file's full path, or nothing when the user cancels.
    virtual std::optional<QString> ChooseFile(QWidget* owner,
                                              const FileOpenDialogSettings& settings) = 0;
};

class DesktopFileOpenDialog final : public IFileOpenDialog {
public:
    std::optional<QString> ChooseFile(QWidget* owner,
                                      const FileOpenDialogSettings& settings) override;
};

}  // namespace corvantis
