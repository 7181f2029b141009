#!/usr/bin/env bash
# Fails when a tracked C++ file is not as .clang-format has it, naming each
# such file, so formatting never becomes a review topic.
# Usage: check_format.sh ROOT CLANG_FORMAT
set -euo pipefail
root=$1
clang_format=$2
cd "$root"
git rev-parse --git-dir >/dev/null # the tracked files are the ones checked
# One clang-format a batch of files: its complaints start with the file's name.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
    xargs -0 -n 32 -P "$(getconf _NPROCESSORS_ONLN)" "$clang_format" --dry-run 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' |
    sort -u)
if [ -n "$unformatted" ]; then
    echo "Not formatted as .clang-format has it (run: clang-format -i FILE):"
    printf '  %s\n' $unformatted
    exit 1
fi
echo "every C++ file is formatted"
