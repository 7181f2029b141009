#pragma once
// A domain list and its lines: the text is split at CR, LF and CR LF and ends
// at its first NUL; a line end at the very end opens no further line. Each
// line is lower-cased (ASCII), stripped of outer spaces and tabs and split at
// its first "." into the name part and the extension.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "classify/ClassifierSettings.h"

namespace corvantis {

// Calls onLine(std::string_view) for each line of the list, in order.
template <typename OnLine>
void ForEachDomainListLine(std::string_view text, OnLine&& onLine) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* lineStart = p;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '\0') break;
        if (c == '\n' || c == '\r') {
            onLine(std::string_view(lineStart, static_cast<std::size_t>(p - lineStart)));
            if (c == '\r' && p + 1 != end && p[1] == '\n') ++p;
            lineStart = p + 1;
        }
    }
    if (p != lineStart)
        onLine(std::string_view(lineStart, static_cast<std::size_t>(p - lineStart)));
}

std::vector<std::string_view> SplitDomainListText(std::string_view text);

// The lines of a domain-list file's bytes, each decoded on its own
// (TextCodec.h) and ended by LF.
std::string DecodeDomainListText(std::string_view bytes);

// A normalised domain line. NamePart and Extension view into Line.
struct DomainLineParts {
    std::string Line;
    std::size_t Dot = 0;  // index of the first "." in Line
    // Where a decoded line (Idn.h) is built; swapped with Line, so that both
    // keep their capacity from line to line.
    std::string Decoded;

    std::string_view NamePart() const { return std::string_view(Line).substr(0, Dot); }
    std::string_view Extension() const { return std::string_view(Line).substr(Dot + 1); }
};

// False when the line is no domain (no ".", or an empty name part or
// extension). `out` is reused so that a run allocates only for long lines.
bool SplitDomainLine(std::string_view line, DomainLineParts& out);

// Byte-for-byte equality with the filter; an empty filter passes everything.
bool PassesExtensionFilter(const ClassifierSettings& settings, std::string_view extension);

}  // namespace corvantis
