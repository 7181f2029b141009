#pragma once
// The outcome of one run: six lists of output lines and the counts, with the
// formatting of a match into its output line and the statistics texts.
//
// Cost: a line is one std::string in its category's list (its bytes plus
// some 32 bytes and a heap block); AddMatch formats into a fresh string,
// AppendResultLine into the caller's, which stops allocating once it has
// grown. Counting is constant time; SortLines is SortLines' cost
// (Sorting.h), list by list.
// Failure: the total is a signed 32-bit counter: AddMatch, AddLine and
// AddCount throw Error("Integer overflow") past 2147483647 domains and then
// leave the lists and counts as they were. std::bad_alloc when memory runs
// out. SortLines throws as SortLines does (Sorting.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classify/WordSplit.h"

namespace corvantis {

// First character upper-cased when it is an ASCII letter a-z.
std::string CapitalizeFirst(std::string_view text);

// "BestDeal.com", "Best-Deal.com", ...; the normalised line for Other.
std::string FormatResultLine(const DomainMatch& match);
// The same, appended to out (no allocation once out has grown).
void AppendResultLine(std::string& out, const DomainMatch& match);

class ClassificationResult {
public:
    // Total + 1 (checked), the formatted line to its category's list, and
    // that category's count + 1 unless it is Other.
    void AddMatch(const DomainMatch& match);
    // Adds a line already formatted for `category` (used where formatting
    // happened elsewhere, e.g. on worker threads).
    void AddLine(DomainCategory category, std::string line);
    // Counts a domain of `category` without keeping its line (for callers
    // that write lines out as they go).
    void AddCount(DomainCategory category);

    // Sorts each list with the locale's collation (see Sorting.h).
    void SortLines();

    // Every line followed by CR LF, the last one too; empty list: "".
    std::string PageText(DomainCategory category) const;

    std::int32_t Total() const { return m_total; }
    // Count of one of the five word categories; for Other, OtherCount().
    std::int32_t Count(DomainCategory category) const;
    std::int32_t OtherCount() const;

    const std::vector<std::string>& Lines(DomainCategory category) const {
        return m_lines[static_cast<int>(category)];
    }

private:
    std::array<std::vector<std::string>, kDomainCategoryCount> m_lines;
    std::int32_t m_total = 0;
    std::array<std::int32_t, kDomainCategoryCount - 1> m_counts{};
};

inline constexpr int kStatisticsLabelCount = 7;

// The statistics label texts in label order: "Total domains: N", "1 word: N",
// "2 word: N", "3 word: N", "2 word \w h: N", "3 word \w h: N", "Other: N".
std::array<std::string, kStatisticsLabelCount> StatisticsLabelTexts(
    const ClassificationResult& result);

// The texts before any run (all counts 0).
std::array<std::string, kStatisticsLabelCount> InitialStatisticsLabelTexts();

}  // namespace corvantis
