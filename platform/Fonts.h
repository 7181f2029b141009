#pragma once
// Faces the windows ask for by their Windows names ("Tahoma", "MS Sans
// Serif"). Fontconfig answers a missing face with a wide substitute that
// overruns the fixed control sizes; Wine's metric look-alikes (Debian's
// fonts-wine, kept outside fontconfig's folders) fit them. Registered for
// this process when the face is missing and the file is there.

namespace corvantis {

void RegisterSubstituteFonts();

}  // namespace corvantis
