#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Errors.h"
#include "classify/ClassifierSettings.h"

namespace corvantis {
namespace {

std::string ConversionMessage(const std::string& text) {
    try {
        StrToInt(text);
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(StrToIntTest, ReadsWholeNumbers) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {"   42", 42},  // leading spaces are skipped
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"000000000000000000012", 12},  // leading zeros do not count toward the range
        {"$A", 10},
        {"$a", 10},
        {"x10", 16},
        {"X10", 16},
        {"0x1f", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"+0x10", 16},
        {"$FFFFFFFF", -1},  // hex is the bit pattern of a signed number
        {"$7FFFFFFF", 2147483647},
        {"$80000000", INT32_MIN},
        {"-$80000000", INT32_MIN},  // negating the pattern wraps
        {"-$FFFFFFFF", 1},
        {"$00000001", 1},  // eight digits, leading zeros included
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(c.text), c.value);
    }
}

TEST(StrToIntTest, RejectsTextThatIsNoWholeNumber) {
    const char* const cases[] = {
        "",             // no digit at all
        " ",            //
        "-",            //
        "+",            //
        "$",            // prefix without digits
        "0x",           //
        "-x",           //
        "1.5",          //
        " 3 ",          // trailing space
        "3a",           //
        "\t3",          // only the space character is skipped
        "- 5",          // no blank after the sign
        "+-5",          // one sign only
        "2147483648",   // out of range
        "-2147483649",  //
        "99999999999999999999",
        "$100000000",  // nine hex digits
        "$000000001",  // nine hex digits, even with leading zeros
        "$G",          //
        "0x1g",        //
        "00x10",       // the hex prefix must follow the sign directly
        "1e3",         //
    };
    for (const char* text : cases) {
        SCOPED_TRACE(std::string("'") + text + "'");
        EXPECT_EQ(ConversionMessage(text),
                  std::string("'") + text + "' is not a valid integer value");
    }
}

TEST(ReadClassifierSettingsTest, RaisesMinimaToOneAndKeepsMaxima) {
    const ClassifierSettingsText text{
        .MinWord1Length = "0",
        .MaxWord1Length = "0",
        .MinWord2Length = "-5",
        .MaxWord2Length = "-5",
        .MinWord3Length = "$FFFFFFFF",
        .MaxWord3Length = "2147483647",
        .Extension = ".COM",
        .Word2FromWordlist2 = true,
        .Word3FromWordlist3 = true,
        .SortOutput = false,
    };

    const ClassifierSettings settings = ReadClassifierSettings(text);
    EXPECT_EQ(settings.MinWord1Length, 1);
    EXPECT_EQ(settings.MaxWord1Length, 0);
    EXPECT_EQ(settings.MinWord2Length, 1);
    EXPECT_EQ(settings.MaxWord2Length, -5);
    EXPECT_EQ(settings.MinWord3Length, 1);
    EXPECT_EQ(settings.MaxWord3Length, 2147483647);
    EXPECT_EQ(settings.ExtensionFilter, "com");
    EXPECT_TRUE(settings.Word2FromWordlist2);
    EXPECT_TRUE(settings.Word3FromWordlist3);
    EXPECT_FALSE(settings.SortOutput);
}

TEST(ReadClassifierSettingsTest, DefaultsGiveTheDesignValues) {
    const ClassifierSettings settings = ReadClassifierSettings(ClassifierSettingsText{});
    EXPECT_EQ(settings.MinWord1Length, 1);
    EXPECT_EQ(settings.MaxWord1Length, 30);
    EXPECT_EQ(settings.MinWord3Length, 1);
    EXPECT_EQ(settings.MaxWord3Length, 30);
    EXPECT_EQ(settings.ExtensionFilter, "");
    EXPECT_TRUE(settings.SortOutput);
}

TEST(ReadClassifierSettingsTest, ReportsTheFirstBadBoxInReadingOrder) {
    // Boxes are read min 1, max 1, min 2, max 2, min 3, max 3.
    ClassifierSettingsText text;
    text.MaxWord3Length = "last";
    text.MinWord2Length = "second";
    text.MaxWord1Length = "";
    try {
        ReadClassifierSettings(text);
        FAIL() << "expected a conversion error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid integer value");
    }
    text.MaxWord1Length = "30";
    try {
        ReadClassifierSettings(text);
        FAIL() << "expected a conversion error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "'second' is not a valid integer value");
    }
}

TEST(NormaliseExtensionFilterTest, LowerCasesAndDropsOneLeadingDot) {
    struct Case {
        const char* text;
        const char* filter;
    };
    // The last row: only ASCII letters change.
    const Case cases[] = {
        {"", ""},  {"com", "com"},   {".COM", "com"},    {"..com", ".com"},          {"..", "."},
        {".", ""}, {" com", " com"}, {"Co.UK", "co.uk"}, {"\xC3\x89T", "\xC3\x89t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NormaliseExtensionFilter(c.text), c.filter);
    }
}

}  // namespace
}  // namespace corvantis
