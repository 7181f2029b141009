#!/usr/bin/env bash
# The menu entry and the AppStream metainfo pass their validators, and the
# metainfo launches that entry.
# usage: desktop_files_test.sh DESKTOP_FILE METAINFO_FILE
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
desktop=$1 metainfo=$2

report=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$report" ] ||
  fail "desktop-file-validate $desktop:"$'\n'"$report"
# --strict: warnings and infos fail too, only pedantic hints pass.
report=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) ||
  fail "appstreamcli validate $metainfo:"$'\n'"$report"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "$metainfo does not launch $(basename "$desktop")"
echo "desktop files: $(basename "$desktop") and $(basename "$metainfo") are valid"
