#pragma once
// The settings of one classification run, and the conversion of the texts
// a user typed into them.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvantis {

struct ClassifierSettings {
    std::int32_t MinWord1Length = 1;
    std::int32_t MaxWord1Length = 30;
    std::int32_t MinWord2Length = 1;
    std::int32_t MaxWord2Length = 30;
    std::int32_t MinWord3Length = 1;
    std::int32_t MaxWord3Length = 30;
    std::string ExtensionFilter = {};  // normalised; empty: no filter
    bool Word2FromWordlist2 = false;
    bool Word3FromWordlist3 = false;
    bool SortOutput = true;
    // "xn--" labels decoded to Unicode before a line is classified (Idn.h).
    bool DecodeIdn = false;
};

// The settings as the controls hold them, before conversion. Defaults are
// the controls' design values.
struct ClassifierSettingsText {
    std::string MinWord1Length = "1";
    std::string MaxWord1Length = "30";
    std::string MinWord2Length = "1";
    std::string MaxWord2Length = "30";
    std::string MinWord3Length = "1";
    std::string MaxWord3Length = "30";
    std::string Extension;
    bool Word2FromWordlist2 = false;
    bool Word3FromWordlist3 = false;
    bool SortOutput = true;
    bool DecodeIdn = false;
};

// Whole-number conversion: leading spaces, an optional sign, then decimal
// digits or hex digits after "$", "x", "X", "0x" or "0X", running to the end
// of the text. Decimal must fit signed 32 bits; hex (at most 8 digits) is the
// bit pattern of a signed 32-bit number, then negated after a "-".
// Throws Error("'<text>' is not a valid integer value").
std::int32_t StrToInt(std::string_view text);

// ASCII lower-casing, then one leading "." removed; nothing trimmed.
std::string NormaliseExtensionFilter(std::string_view text);

// Converts in this order: the six limits (each minimum raised to 1 right
// after its conversion), then the extension filter. Throws on the first
// limit that is not a whole number. With DecodeIdn the filter's "xn--"
// labels are decoded as the lines' are, so that "xn--p1ai" and its Unicode
// form both select the lines that end in either; a filter that fails to
// decode stays as it is.
ClassifierSettings ReadClassifierSettings(const ClassifierSettingsText& text);

}  // namespace corvantis
