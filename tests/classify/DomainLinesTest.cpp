/*
 * Tests the helpers that cut a domain list's text into lines, trim and lower-case one line and
 * split it at its first dot, and compare an extension with a normalised filter. Each test loops
 * over a table of cases under SCOPED_TRACE, so a failing row names itself. The line tests reuse
 * one DomainLineParts across calls, so they also check that a reused parts object keeps nothing
 * from the line before.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "classify/DomainLines.h"

namespace corvantis {
namespace {

using namespace std::string_view_literals;

TEST(SplitDomainListTextTest, SplitsAtEveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<std::string_view> lines;
    };
    // A line end at the very end opens no empty line, CR LF counts as one end but LF CR and CR CR
    // LF as two, and a NUL stops the split even inside a line, so "a\nb\0c\nd" gives only "a" and
    // "b"; the sv literals keep the embedded NUL, which a plain const char* would cut off first.
    const Case cases[] = {
        {"empty", "", {}},
        {"one line without end", "a.com", {"a.com"}},
        {"a final line end opens no line", "a.com\r\n", {"a.com"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"CR LF is one end", "a\r\nb", {"a", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"blank lines stay", "\n\n", {"", ""}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"NUL ends the text", "a\nb\0c\nd"sv, {"a", "b"}},
        {"NUL right after a line end", "a\n\0b"sv, {"a"}},
        {"NUL first", "\0a"sv, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitDomainListText(c.text), c.lines);
    }
}

TEST(SplitDomainLineTest, NormalisesAndSplitsAtTheFirstDot) {
    struct Case {
        const char* line;
        const char* normalised;
        const char* namePart;
        const char* extension;
    };
    // Only ASCII blanks are trimmed and only ASCII letters lower-cased; the name part is all
    // before the first dot and the extension all after it, so "a..com" gives the extension ".com".
    const Case cases[] = {
        {"  Example.COM\t", "example.com", "example", "com"},
        {"shop.example.co.uk", "shop.example.co.uk", "shop", "example.co.uk"},
        {"my shop.com", "my shop.com", "my shop", "com"},  // inner blanks stay
        {"\t \tA-B.Net \t", "a-b.net", "a-b", "net"},
        {"a..com", "a..com", "a", ".com"},
        {"\xC3\x89T\xC3\x89.COM", "\xC3\x89t\xC3\x89.com", "\xC3\x89t\xC3\x89",
         "com"},                                                 // only ASCII
        {"\xC2\xA0x.com", "\xC2\xA0x.com", "\xC2\xA0x", "com"},  // other blanks are not stripped
    };
    // Declared once outside the loop, so each row also runs on a parts object the row before has
    // filled.
    DomainLineParts parts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(SplitDomainLine(c.line, parts));
        EXPECT_EQ(parts.Line, c.normalised);
        EXPECT_EQ(parts.NamePart(), c.namePart);
        EXPECT_EQ(parts.Extension(), c.extension);
    }
}

TEST(SplitDomainLineTest, RejectsLinesThatAreNoDomain) {
    // A line is rejected when it is blank after trimming, has no dot, or starts or ends with a
    // dot; " .com " fails because trimming happens before the dot check.
    const char* const cases[] = {"",         "  \t ", "example", ".com",
                                 "example.", ".",     " .com ",  "\t.\t"};
    DomainLineParts parts;
    for (const char* line : cases) {
        SCOPED_TRACE(std::string("'") + line + "'");
        EXPECT_FALSE(SplitDomainLine(line, parts));
    }
}

TEST(SplitDomainLineTest, ReusedPartsCarryNothingOver) {
    DomainLineParts parts;
    // The long first line fills the parts object first; the checks below show that none of it
    // remains in Line or in what NamePart and Extension return.
    ASSERT_TRUE(SplitDomainLine("a-very-long-name-part.example.com", parts));
    ASSERT_TRUE(SplitDomainLine("b.io", parts));
    EXPECT_EQ(parts.Line, "b.io");
    EXPECT_EQ(parts.NamePart(), "b");
    EXPECT_EQ(parts.Extension(), "io");
}

TEST(PassesExtensionFilterTest, ComparesBytesWithTheNormalisedFilter) {
    struct Case {
        const char* filterText;
        const char* extension;
        bool passes;
    };
    // Normalising strips one leading dot and lower-cases, so ".COM" becomes "com", ".." becomes
    // ".", and "." becomes an empty filter that passes every extension. The comparison is then
    // whole-string byte equality, so "co", "com." and "example.com" fail against "com", and the
    // blank in " com" is kept.
    const Case cases[] = {
        {"", "anything", true},
        {"com", "com", true},
        {"com", "co", false},
        {"com", "com.", false},
        {"com", "example.com", false},
        {".COM", "com", true},
        {"..", ".", true},
        {"..", "com", false},
        {".", "com", true},  // "." alone is no filter
        {" com", "com", false},
        {"co.uk", "co.uk", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filterText) + " / " + c.extension);
        // A fresh settings object for each row, so only the filter differs between rows.
        ClassifierSettings settings;
        settings.ExtensionFilter = NormaliseExtensionFilter(c.filterText);
        EXPECT_EQ(PassesExtensionFilter(settings, c.extension), c.passes);
    }
}

}  // namespace
}  // namespace corvantis
