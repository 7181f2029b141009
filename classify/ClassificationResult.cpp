#include "classify/ClassificationResult.h"

#include <cstddef>

#include "base/Ascii.h"
#include "base/Errors.h"
#include "classify/Sorting.h"

namespace corvantis {
namespace {

void AppendCapitalized(std::string& out, std::string_view word) {
    const std::size_t first = out.size();
    out += word;
    if (!word.empty()) {
        char& c = out[first];
        c = AsciiToUpper(c);
    }
}

std::string LabelText(std::string_view prefix, std::int32_t count) {
    std::string text(prefix);
    text += std::to_string(count);
    return text;
}

}  // namespace

std::string CapitalizeFirst(std::string_view text) {
    std::string out;
    AppendCapitalized(out, text);
    return out;
}

void AppendResultLine(std::string& out, const DomainMatch& match) {
    if (match.Category == DomainCategory::Other) {
        out += match.Line;
        return;
    }
    const bool hyphenated = IsHyphenated(match.Category);
    std::size_t size = out.size() + 1 + match.Extension.size();
    for (int i = 0; i < match.WordCount; ++i) size += match.Words[i].size() + 1;
    out.reserve(size);

    for (int i = 0; i < match.WordCount; ++i) {
        if (hyphenated && i > 0) out += '-';
        AppendCapitalized(out, match.Words[i]);
    }
    out += '.';
    out += match.Extension;
}

std::string FormatResultLine(const DomainMatch& match) {
    std::string line;
    AppendResultLine(line, match);
    return line;
}

void ClassificationResult::AddMatch(const DomainMatch& match) {
    AddLine(match.Category, FormatResultLine(match));
}

void ClassificationResult::AddLine(DomainCategory category, std::string line) {
    // Count first: an overflow leaves the lists and counts as they were.
    AddCount(category);
    m_lines[static_cast<std::size_t>(category)].push_back(std::move(line));
}

void ClassificationResult::AddCount(DomainCategory category) {
    m_total = CheckedAdd(m_total, 1);
    // A category's count never exceeds the checked total.
    if (category != DomainCategory::Other) ++m_counts[static_cast<std::size_t>(category)];
}

void ClassificationResult::SortLines() {
    for (std::vector<std::string>& lines : m_lines) corvantis::SortLines(lines);
}

std::string ClassificationResult::PageText(DomainCategory category) const {
    const std::vector<std::string>& lines = Lines(category);
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::int32_t ClassificationResult::Count(DomainCategory category) const {
    if (category == DomainCategory::Other) return OtherCount();
    return m_counts[static_cast<std::size_t>(category)];
}

std::int32_t ClassificationResult::OtherCount() const {
    // Every count is at most Total, so neither step can overflow.
    std::int32_t other = m_total;
    for (const std::int32_t count : m_counts) other -= count;
    return other;
}

std::array<std::string, kStatisticsLabelCount> StatisticsLabelTexts(
    const ClassificationResult& result) {
    return {
        LabelText("Total domains: ", result.Total()),
        LabelText("1 word: ", result.Count(DomainCategory::OneWord)),
        LabelText("2 word: ", result.Count(DomainCategory::TwoWord)),
        LabelText("3 word: ", result.Count(DomainCategory::ThreeWord)),
        LabelText("2 word \\w h: ", result.Count(DomainCategory::TwoWordHyphen)),
        LabelText("3 word \\w h: ", result.Count(DomainCategory::ThreeWordHyphen)),
        LabelText("Other: ", result.OtherCount()),
    };
}

std::array<std::string, kStatisticsLabelCount> InitialStatisticsLabelTexts() {
    return StatisticsLabelTexts(ClassificationResult{});
}

}  // namespace corvantis
