#pragma once
// Stands in for the desktop: records what would have been opened, or with
// `failure` set throws that instead.

#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/ShellOpen.h"

struct ShellCall {
    QString target;
    QString workingDirectory;
    bool operator==(const ShellCall&) const = default;
};

class RecordingShellOpener final : public corvantis::IShellOpener {
public:
    void Open(const QString& target, const QString& workingDirectory) override {
        if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
        calls.push_back({target, workingDirectory});
    }
    std::vector<ShellCall> calls;
    QString failure;
};
