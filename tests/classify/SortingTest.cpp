#include "Sorting.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace corvantis {
namespace {

using Lines = std::vector<std::string>;

// Sets the three locale variables for one test and puts them back after.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* lcAll, const char* lcCollate, const char* lang) {
        Set("LC_ALL", lcAll);
        Set("LC_COLLATE", lcCollate);
        Set("LANG", lang);
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

Lines Sorted(Lines lines) {
    SortLines(lines);
    return lines;
}

TEST(SortLinesTest, OrdersByTheRequiredProperties) {
    const LocaleEnvironment root(nullptr, nullptr, "C");
    struct Case {
        const char* name;
        Lines input;
        Lines expected;
    };
    const Case cases[] = {
        {"hyphens are passed over", {"Go-On.com", "Gold-Bar.com"}, {"Gold-Bar.com", "Go-On.com"}},
        {"apostrophes are passed over", {"o'neil.com", "oa.com"}, {"oa.com", "o'neil.com"}},
        {"case is passed over",
         {"b.com", "B.com", "A.com", "a.com"},
         {"A.com", "a.com", "B.com", "b.com"}},
        {"punctuation, digits, letters",
         {"ax.com", "1x.com", "_x.com"},
         {"_x.com", "1x.com", "ax.com"}},
        {"the dot counts", {"abc.com", "ab.com"}, {"ab.com", "abc.com"}},
        {"a hyphen decides between otherwise equal lines",
         {"ab.com", "a-b.com", "ab.com"},
         {"a-b.com", "ab.com", "ab.com"}},
        {"accents after case-free letters",
         {"\xC3\xA9"
          "a.com",
          "eb.com", "ea.com"},
         {"ea.com",
          "\xC3\xA9"
          "a.com",
          "eb.com"}},
        {"empty list", {}, {}},
        {"one line", {"x.com"}, {"x.com"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sorted(c.input), c.expected);
        Lines reversed(c.input.rbegin(), c.input.rend());
        EXPECT_EQ(Sorted(reversed), c.expected) << "order must not depend on the input order";
    }
}

TEST(SortLinesTest, FollowsTheLocaleOfTheEnvironment) {
    // Swedish puts "ö" after "z"; the root order puts it with "o".
    const Lines input = {"\xC3\xB6l.com", "zz.com", "ol.com"};
    {
        const LocaleEnvironment swedish("sv_SE.UTF-8", nullptr, "en_US.UTF-8");
        EXPECT_EQ(Sorted(input), (Lines{"ol.com", "zz.com", "\xC3\xB6l.com"}));
    }
    {
        const LocaleEnvironment english(nullptr, nullptr, "en_US.UTF-8");
        EXPECT_EQ(Sorted(input), (Lines{"ol.com", "\xC3\xB6l.com", "zz.com"}));
    }
}

TEST(CollationLocaleFromEnvironmentTest, TakesTheFirstSetVariable) {
    struct Case {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        const char* locale;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "sv_SE.UTF-8", "en_US.UTF-8", "de_DE"},
        {"", "sv_SE.UTF-8", "en_US.UTF-8", "sv_SE"},
        {nullptr, nullptr, "en_US.UTF-8", "en_US"},
        {nullptr, nullptr, "de_DE@euro", "de_DE"},
        {nullptr, nullptr, "fr_FR.ISO-8859-15@euro", "fr_FR"},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, "POSIX", "en_US.UTF-8", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " +
                     (c.lcCollate ? c.lcCollate : "-") + " " + (c.lang ? c.lang : "-"));
        const LocaleEnvironment environment(c.lcAll, c.lcCollate, c.lang);
        EXPECT_EQ(CollationLocaleFromEnvironment(), c.locale);
    }
}

// The sort-key path against a collator call per comparison on many lines.
TEST(SortLinesTest, AgreesWithPairwiseCollation) {
    const LocaleEnvironment english(nullptr, nullptr, "en_US.UTF-8");
    const char* const pieces[] = {"a", "B", "b", "-", "'", ".", "1", "\xC3\xA9", "E", "e", "_"};
    Lines lines;
    std::uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        const int length = 1 + static_cast<int>((state >> 8) % 6);
        for (int p = 0; p < length; ++p) {
            state = state * 1103515245u + 12345u;
            line += pieces[(state >> 16) % std::size(pieces)];
        }
        lines.push_back(line + ".com");
    }

    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("en_US", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    ucol_setStrength(collator, UCOL_SECONDARY);
    const auto strip = [](std::string text) {
        std::erase_if(text, [](char c) { return c == '-' || c == '\''; });
        return text;
    };
    const auto less = [&](const std::string& a, const std::string& b) {
        const std::string sa = strip(a);
        const std::string sb = strip(b);
        UErrorCode error = U_ZERO_ERROR;
        UCollationResult order =
            ucol_strcollUTF8(collator, sa.data(), static_cast<int32_t>(sa.size()), sb.data(),
                             static_cast<int32_t>(sb.size()), &error);
        if (order == UCOL_EQUAL) {
            order = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                     static_cast<int32_t>(b.size()), &error);
        }
        if (order == UCOL_EQUAL) return a < b;
        return order == UCOL_LESS;
    };
    Lines expected = lines;
    std::sort(expected.begin(), expected.end(), less);
    ucol_close(collator);

    SortLines(lines);
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace corvantis
