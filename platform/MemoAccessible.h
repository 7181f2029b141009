#pragma once
// What a screen reader asks of a TMemo: an editable text with its caret,
// selection, characters and their places. Offsets are UTF-16 positions, as
// the box's own; a text longer than 2147483647 of them is seen up to there.

namespace corvantis {

// Makes QAccessible build the interface for every TMemo. Idempotent.
void InstallMemoAccessibleFactory();

}  // namespace corvantis
