#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "classify/Sorting.h"
#include "tests/support/Random.h"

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
    struct Case {
        const char* lcAll;
        const char* lang;
        Lines input;
        Lines expected;
    };
    const Case cases[] = {
        // Swedish puts "ö" after "z"; the root order puts it with "o".
        {"sv_SE.UTF-8",
         "en_US.UTF-8",
         {"\xC3\xB6l.com", "zz.com", "ol.com"},
         {"ol.com", "zz.com", "\xC3\xB6l.com"}},
        {nullptr,
         "en_US.UTF-8",
         {"\xC3\xB6l.com", "zz.com", "ol.com"},
         {"ol.com", "\xC3\xB6l.com", "zz.com"}},
        // Contractions of ASCII letters: Czech "ch" after "h", Danish "aa" after "z".
        {"cs_CZ.UTF-8", nullptr, {"ch.cz", "hz.cz", "cz.cz"}, {"cz.cz", "hz.cz", "ch.cz"}},
        {"da_DK.UTF-8", nullptr, {"aa.dk", "zz.dk", "ab.dk"}, {"ab.dk", "zz.dk", "aa.dk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcAll ? c.lcAll : c.lang);
        const LocaleEnvironment environment(c.lcAll, nullptr, c.lang);
        EXPECT_EQ(Sorted(c.input), c.expected);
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

// A locale set by name (--collation) overrides the environment's, and ICU's
// own data decides: no test needs the machine's locales.
TEST(SetCollationLocaleTest, OverridesTheEnvironment) {
    const LocaleEnvironment english(nullptr, nullptr, "en_US.UTF-8");
    struct Case {
        std::optional<std::string> locale;
        Lines input;
        Lines expected;
    };
    const Lines danish = {"Zebra.com", "Aardvark.com", "Abe.com"};
    // In Turkish the capital I is that of the dotless i, which comes first.
    const Lines turkish = {"ia.com", "Ib.com"};
    const Case cases[] = {
        {"da_DK", danish, {"Abe.com", "Zebra.com", "Aardvark.com"}},
        {"root", danish, {"Aardvark.com", "Abe.com", "Zebra.com"}},
        {std::nullopt, danish, {"Aardvark.com", "Abe.com", "Zebra.com"}},
        {"tr_TR", turkish, {"Ib.com", "ia.com"}},
        {"root", turkish, {"ia.com", "Ib.com"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.value_or("the environment's"));
        SetCollationLocale(c.locale);
        EXPECT_EQ(DefaultCollationLocale(), c.locale.value_or("en_US"));
        EXPECT_EQ(Sorted(c.input), c.expected);
        // So does the sort of a whole text, as the window runs it.
        std::string text;
        for (const std::string& line : c.input) text += line + "\n";
        SortLineText(text, 4);
        std::string expected;
        for (const std::string& line : c.expected) expected += line + "\n";
        EXPECT_EQ(text, expected);
    }
    SetCollationLocale(std::nullopt);
}

TEST(IsKnownCollationLocaleTest, KnowsWhatIcuHasRulesFor) {
    for (const char* known : {"root", "", "da_DK", "tr_TR", "en_US", "de", "da-DK", "sr_Latn",
                              "de@collation=phonebook"}) {
        EXPECT_TRUE(IsKnownCollationLocale(known)) << known;
    }
    // ICU would sort these as root without a word.
    for (const char* unknown : {"xx", "C", "POSIX", "klingon", "123", "ROOT_"}) {
        EXPECT_FALSE(IsKnownCollationLocale(unknown)) << unknown;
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

// The radix sort behind SortLines against std::sort on the same keys, on
// lines made to share long key prefixes (past one and two 8-byte heads), to
// end inside a head, to repeat, and to differ only in hyphens or case.
TEST(SortLinesTest, AgreesWithStdSortOnTheKeys) {
    const LocaleEnvironment english(nullptr, nullptr, "en_US.UTF-8");
    const char* const stems[] = {"",
                                 "a",
                                 "Best-Deal-Online-Shop",
                                 "bestdealonlineshop",
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                 "x\xC3\xA9"};
    const char* const pieces[] = {"a", "A", "b", "-", "'", ".", "1", "z", "\xC3\xA9"};
    Lines lines;
    test::Random random(4242);
    for (int i = 0; i < 20000; ++i) {
        std::string line = stems[random.Below(std::size(stems))];
        for (std::uint32_t p = random.Below(5); p > 0; --p)
            line += pieces[random.Below(std::size(pieces))];
        lines.push_back(line + (random.Below(2) ? ".com" : ""));
    }

    SortKeyMaker keyMaker("en_US");
    std::vector<std::pair<std::vector<std::uint8_t>, std::string>> keyed;
    for (const std::string& line : lines) {
        std::vector<std::uint8_t> key;
        keyMaker.AppendCompositeKey(line, key);
        keyed.emplace_back(std::move(key), line);
    }
    std::sort(keyed.begin(), keyed.end());
    Lines expected;
    for (const auto& [key, line] : keyed) expected.push_back(line);

    SortLines(lines);
    EXPECT_EQ(lines, expected);
}

// ASCII lines of the characters the sort meets and some it rarely does
// (controls, runs longer than the 33 common weights one key byte holds).
Lines RandomAsciiLines(int count) {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        "---'''...._ !#$%&()*+,/:;<=>?@[]^`{|}~\t\x01\x1F\x7F";
    Lines lines;
    test::Random random(777);
    for (int i = 0; i < count; ++i) {
        std::string line;
        const std::uint32_t length = random.Below(4) == 0 ? random.Below(90) : random.Below(25);
        for (std::uint32_t k = 0; k < length; ++k) {
            line +=
                random.Below(64) == 0 ? '\0' : kAlphabet[random.Below(std::size(kAlphabet) - 1)];
        }
        lines.push_back(line);
    }
    return lines;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The ASCII table must give ICU's very bytes, or lists mixing ASCII and other
// lines, and runs keyed at different times, would not merge into one order.
// A key's head, which the table makes from the first characters alone, must
// be the first bytes of ICU's key, for lines that the table covers and for
// lines that it does not (other characters, anywhere in the line).
TEST(SortKeyMakerTest, AsciiTableGivesTheKeysOfIcu) {
    struct Case {
        const char* locale;
        bool usesTable;
    };
    const Case cases[] = {
        // clang-format off
        {"", true},
        {"en_US", true},
        {"de_DE", true},
        {"lt_LT", true},                // "y": a secondary weight above the common one
        {"cs_CZ", false},               // contraction "ch"
        {"da_DK", false},               // contraction "aa"
        {"fr_CA", false},               // secondary weights compared backwards
        {"en@colNumeric=yes", false},   // digits weighed as numbers
        {"en@colCaseLevel=yes", false}, // a level the table does not write
        // clang-format on
    };
    Lines lines = RandomAsciiLines(5000);
    for (const char* other :
         {"caf\xC3\xA9.com", "bestdealsforyou.co\xC3\xBC", "\xE4\xB8\xAD\xE6\x96\x87.cn",
          "abcdefghijklmnopq\xC3\xA9", "--''--''--''--''-x.com", "a-b-c-d-e-f-g-h-i",
          "caf\xC3\xA9sandbakeries.com", "\xC3\xA9tudiantsdeparis.fr",
          "\xFF\xFE"
          "broken"}) {
        lines.push_back(other);
    }
    // Domain-shaped lines of every length around the head's, and each with
    // one character of another weight at every place in and just past it.
    const std::string domain = "BestDeals4You.example.com.au";
    for (std::size_t length = 0; length <= domain.size(); ++length) {
        lines.push_back(domain.substr(0, length));
        for (std::size_t at = 0; at < std::min<std::size_t>(length, 18); ++at) {
            for (const char* odd : {"-", "_", "'", "\xC3\xA9", "~"}) {
                lines.push_back(domain.substr(0, at) + odd + domain.substr(at + 1, length - at));
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("locale '") + c.locale + "'");
        SortKeyMaker fastest(c.locale);
        SortKeyMaker icu(c.locale, SortKeyMaker::Path::IcuOnly);
        EXPECT_EQ(fastest.UsesAsciiTable(), c.usesTable);
        EXPECT_FALSE(icu.UsesAsciiTable());
        int mismatches = 0;
        for (const std::string& line : lines) {
            std::vector<std::uint8_t> expected = {0xAA};  // keys are appended
            std::vector<std::uint8_t> actual = expected;
            icu.AppendCompositeKey(line, expected);
            fastest.AppendCompositeKey(line, actual);
            if (actual != expected && ++mismatches <= 3) {
                ADD_FAILURE() << "line '" << line << "': " << Hex(actual) << " instead of "
                              << Hex(expected);
            }
            std::vector<std::uint8_t> expectedHead(expected.begin() + 1, expected.end());
            expectedHead.resize(SortKeyMaker::kKeyHeadSize, 0);
            for (SortKeyMaker* maker : {&fastest, &icu}) {
                std::uint8_t head[SortKeyMaker::kKeyHeadSize];
                maker->KeyHead(line, head);
                const std::vector<std::uint8_t> got(std::begin(head), std::end(head));
                if (got != expectedHead && ++mismatches <= 3) {
                    ADD_FAILURE() << "line '" << line << "': head " << Hex(got) << " instead of "
                                  << Hex(expectedHead);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
}  // namespace corvantis
