#include "platform/FileOpenDialog.h"

#include <QFileDialog>

namespace corvantis {

std::vector<FileDialogFilter> ParseDialogFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    std::vector<FileDialogFilter> filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

QStringList QtNameFilters(const std::vector<FileDialogFilter>& filters) {
    // Qt takes the patterns from the last parentheses of a filter and, with
    // HideNameFilterDetails, shows the text before them.
    QStringList result;
    for (const FileDialogFilter& f : filters) {
        QString patterns = f.pattern;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << f.name + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return result;
}

std::optional<QString> DesktopFileOpenDialog::ChooseFile(QWidget* owner,
                                                         const FileOpenDialogSettings& settings) {
    QFileDialog dialog(owner, settings.title, settings.initialFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList nameFilters = QtNameFilters(ParseDialogFilter(settings.filter));
    dialog.setNameFilters(nameFilters);
    if (settings.filterIndex >= 0 && settings.filterIndex < nameFilters.size())
        dialog.selectNameFilter(nameFilters[settings.filterIndex]);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

}  // namespace corvantis
