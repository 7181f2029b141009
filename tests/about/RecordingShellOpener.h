#pragma once
// Stands in for the desktop: records what would have been opened.

#include "ShellOpen.h"

#include <QString>

#include <utility>
#include <vector>

struct ShellCall {
    QString target;
    QString workingDirectory;
    bool operator==(const ShellCall&) const = default;
};

class RecordingShellOpener final : public corvantis::IShellOpener {
public:
    void Open(const QString& target, const QString& workingDirectory) override {
        calls.push_back({target, workingDirectory});
    }
    std::vector<ShellCall> calls;
};
