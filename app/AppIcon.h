#pragma once
// The program's icon: one picture at 16, 32 and 48 pixels.

class QIcon;

namespace corvantis {

QIcon ApplicationIcon();

}  // namespace corvantis
