// Decoding of "xn--" labels, alone and as ClassifyLine and the extension
// filter apply it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/TextCodec.h"
#include "classify/ClassifierSettings.h"
#include "classify/Idn.h"
#include "classify/Run.h"
#include "tests/classify/TestDictionaries.h"

namespace corvantis {
namespace {

TEST(IdnTest, DecodesEachAceLabelOrLeavesTheTextAlone) {
    const struct {
        const char* text;
        bool hasAceLabel;
        std::optional<std::string> decoded;  // nullopt: DecodeAceLabels is false
    } cases[] = {
        {"xn--bcher-kva.de", true, "bücher.de"},
        {"xn--caf-dma.fr", true, "café.fr"},
        {"xn--d1acufc.xn--p1ai", true, "домен.рф"},
        {"xn--ls8h.la", true, "💩.la"},
        // Nontransitional: "ß" stays, as browsers show it.
        {"xn--fuball-cta.de", true, "fußball.de"},
        // The extension alone, and a label after several dots.
        {"shop.xn--p1ai", true, "shop.рф"},
        {"shop.co.xn--p1ai", true, "shop.co.рф"},
        // The prefix in any case; UTS #46 lower-cases the ASCII of the label.
        // The other labels are copied as they stand.
        {"XN--BCHER-KVA.DE", true, "bücher.DE"},
        {"Xn--Bcher-Kva.Com", true, "bücher.Com"},
        // Not at a label's start: no ACE label.
        {"bestdeal.com", false, std::nullopt},
        {"abxn--c.com", false, std::nullopt},
        {"best-xn--bcher-kva.de", false, std::nullopt},
        {"xn-.com", false, std::nullopt},
        {"", false, std::nullopt},
        // Errors: bad Punycode, a label that decodes to ASCII only, nothing
        // after the prefix, a leading hyphen, a zero-width joiner between
        // letters (ContextJ), Latin and Arabic in one label (bidi).
        {"xn--zz.com", true, std::nullopt},
        {"xn--bcher-kv.de", true, std::nullopt},
        {"xn--abc.com", true, std::nullopt},
        {"xn--.com", true, std::nullopt},
        {"xn---abc-xyz.com", true, std::nullopt},
        {"xn--ab-m1t.com", true, std::nullopt},
        {"xn--a-1mc.com", true, std::nullopt},
        // One bad label spoils the whole text, wherever it is.
        {"xn--bcher-kva.xn--zz", true, std::nullopt},
        {"xn--zz.xn--p1ai", true, std::nullopt},
    };
    std::string out = "left over from an earlier call";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HasAceLabel(c.text), c.hasAceLabel);
        const bool decoded = DecodeAceLabels(c.text, out);
        EXPECT_EQ(decoded, c.decoded.has_value());
        if (decoded && c.decoded) {
            EXPECT_EQ(out, *c.decoded);
            EXPECT_TRUE(IsValidUtf8(out));
        }
    }
}

// UTS #46 maps a label before decoding it, and "ⅷ" maps to "viii": a
// label written with it decodes as its mapped form does, though the result
// is longer than four bytes for each byte written.
TEST(IdnTest, ALabelThatMappingLengthensDecodesAsItsMappedForm) {
    std::string written = "xn--j50i";
    std::string mapped = written;
    for (int i = 0; i < 20; ++i) {
        written += "ⅷ";
        mapped += "viii";
    }
    std::string expected;
    ASSERT_TRUE(DecodeAceLabels(mapped + ".com", expected));
    ASSERT_GT(expected.size(), 4 * written.size());
    std::string out;
    ASSERT_TRUE(DecodeAceLabels(written + ".com", out));
    EXPECT_EQ(out, expected);
}

class IdnLineTest : public ::testing::Test {
protected:
    bool Classify(std::string_view line, const ClassifierSettings& settings) {
        return ClassifyLine(line, settings, {*m_wordlist, m_empty, m_empty}, m_parts, m_match);
    }

    std::unique_ptr<TStringHashTrie> m_wordlist =
        test::MakeDictionary({"bücher", "best", "deal", "домен", "shop"});
    TStringHashTrie m_empty;
    DomainLineParts m_parts;
    DomainMatch m_match;
};

TEST_F(IdnLineTest, ClassifiesTheDecodedLine) {
    const struct {
        const char* line;
        DomainCategory category;
        const char* normalised;
        const char* extension;
    } cases[] = {
        {"  XN--BCHER-KVA.DE ", DomainCategory::OneWord, "bücher.de", "de"},
        {"xn--d1acufc.xn--p1ai", DomainCategory::OneWord, "домен.рф", "рф"},
        {"BestDeal.xn--p1ai", DomainCategory::TwoWord, "bestdeal.рф", "рф"},
        {"xn--ls8h.la", DomainCategory::Other, "💩.la", "la"},
        // Left as written, and classified so.
        {"xn--zz.com", DomainCategory::Other, "xn--zz.com", "com"},
        {"xn--bcher-kva.xn--zz", DomainCategory::Other, "xn--bcher-kva.xn--zz", "xn--zz"},
        // Unicode already in the input is taken as it is.
        {"bücher.de", DomainCategory::OneWord, "bücher.de", "de"},
    };
    ClassifierSettings settings;
    settings.DecodeIdn = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Classify(c.line, settings));
        EXPECT_EQ(m_match.Category, c.category);
        EXPECT_EQ(m_match.Line, c.normalised);
        EXPECT_EQ(m_match.Extension, c.extension);
    }

    // Without the setting nothing is decoded.
    ASSERT_TRUE(Classify("xn--bcher-kva.de", ClassifierSettings{}));
    EXPECT_EQ(m_match.Category, DomainCategory::Other);
    EXPECT_EQ(m_match.Line, "xn--bcher-kva.de");
}

TEST_F(IdnLineTest, TheFilterIsComparedWithTheDecodedExtension) {
    const struct {
        const char* filter;
        bool decodeIdn;
        const char* line;
        bool counted;
    } cases[] = {
        {"рф", true, "shop.xn--p1ai", true},
        {".XN--P1AI", true, "shop.xn--p1ai", true},
        {"xn--p1ai", true, "shop.рф", true},
        {"рф", true, "shop.com", false},
        // A line that fails to decode keeps its ASCII extension.
        {"xn--zz", true, "shop.xn--zz", true},
        {"рф", false, "shop.xn--p1ai", false},
        {"xn--p1ai", false, "shop.xn--p1ai", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + (c.decodeIdn ? " --idn " : " ") + c.line);
        ClassifierSettingsText text;
        text.Extension = c.filter;
        text.DecodeIdn = c.decodeIdn;
        EXPECT_EQ(Classify(c.line, ReadClassifierSettings(text)), c.counted);
    }
}

}  // namespace
}  // namespace corvantis
