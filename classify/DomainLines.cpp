#include "classify/DomainLines.h"

#include "base/Ascii.h"
#include "base/TextCodec.h"

namespace corvantis {
namespace {

bool IsOuterBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string_view> SplitDomainListText(std::string_view text) {
    std::vector<std::string_view> lines;
    ForEachDomainListLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

std::string DecodeDomainListText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + 1);
    std::string scratch;
    ForEachDomainListLine(bytes, [&](std::string_view line) {
        text += DecodeLine(line, scratch);
        text += '\n';
    });
    return text;
}

bool SplitDomainLine(std::string_view line, DomainLineParts& out) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && IsOuterBlank(line[begin])) ++begin;
    while (end > begin && IsOuterBlank(line[end - 1])) --end;

    // Stripping first and lower-casing the rest gives the same text as the
    // other order, since neither step touches what the other looks at.
    std::string& normalised = out.Line;
    normalised.assign(line.data() + begin, end - begin);
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < normalised.size(); ++i) {
        char& c = normalised[i];
        if (IsAsciiUpper(c)) {
            c = AsciiToLower(c);
        } else if (c == '.' && dot == std::string::npos) {
            dot = i;
        }
    }
    if (dot == std::string::npos || dot == 0 || dot + 1 == normalised.size()) return false;
    out.Dot = dot;
    return true;
}

bool PassesExtensionFilter(const ClassifierSettings& settings, std::string_view extension) {
    return settings.ExtensionFilter.empty() || extension == settings.ExtensionFilter;
}

}  // namespace corvantis
