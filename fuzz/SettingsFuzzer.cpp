// The conversion of typed settings: StrToInt against the rule read
// literally, NormaliseExtensionFilter, and ReadClassifierSettings's order
// (the first bad limit is the one reported).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "classify/ClassifierSettings.h"
#include "fuzz/FuzzSupport.h"

namespace corvantis {
namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leading spaces, an optional sign, then decimal digits, or hex digits after
// "$", "x", "X", "0x" or "0X", up to the end. Decimal must fit signed 32
// bits; hex (at most 8 digits) is a signed 32-bit bit pattern, negated after
// "-" (with wrap-around, so "-$80000000" stays the lowest number).
std::optional<std::int32_t> ConvertLiterally(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string_view number = text.substr(i);

    std::size_t prefix = 0;
    if (number.starts_with("0x") || number.starts_with("0X")) {
        prefix = 2;
    } else if (number.starts_with("$") || number.starts_with("x") || number.starts_with("X")) {
        prefix = 1;
    }
    if (prefix != 0) {
        const std::string_view digits = number.substr(prefix);
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t bits = 0;
        for (const char c : digits) {
            const int value = HexDigitValue(c);
            if (value < 0) return std::nullopt;
            bits = bits << 4 | static_cast<std::uint32_t>(value);
        }
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }

    if (number.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{1} << 32) value = std::int64_t{1} << 32;  // out of range anyway
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The message as what() can give it: a C string, so a NUL typed into the
// text ends it there, as it would end it in any window showing it.
std::string InvalidIntegerMessage(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not a valid integer value";
    return message.substr(0, message.find('\0'));
}

// The conversion's outcome: the number, or the message it threw.
struct Converted {
    std::optional<std::int32_t> value;
    std::string error;
};

Converted Convert(std::string_view text) {
    try {
        return {StrToInt(text), {}};
    } catch (const Error& e) {
        return {std::nullopt, e.what()};
    }
}

void CheckStrToInt(std::string_view text) {
    const std::optional<std::int32_t> expected = ConvertLiterally(text);
    const Converted got = Convert(text);
    if (expected) {
        FUZZ_CHECK(got.value == expected, fuzz::Quoted(text) + " gave " +
                                              (got.value ? std::to_string(*got.value) : got.error) +
                                              ", expected " + std::to_string(*expected));
    } else {
        FUZZ_CHECK(!got.value && got.error == InvalidIntegerMessage(text),
                   fuzz::Quoted(text) + " gave " +
                       (got.value ? std::to_string(*got.value) : fuzz::Quoted(got.error)));
    }
}

std::string NormaliseLiterally(std::string_view text) {
    std::string filter;
    for (char c : text) filter += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (!filter.empty() && filter[0] == '.') filter.erase(0, 1);
    return filter;
}

void CheckReadClassifierSettings(std::string_view input) {
    // The fields, LF-separated: six limits, the extension, then one byte
    // whose low bits are the three check boxes. Missing fields keep the
    // controls' defaults; any after the eighth are ignored.
    const std::vector<std::string_view> fields = fuzz::Split(input, '\n');
    ClassifierSettingsText text;
    std::array<std::string*, 6> limits = {&text.MinWord1Length, &text.MaxWord1Length,
                                          &text.MinWord2Length, &text.MaxWord2Length,
                                          &text.MinWord3Length, &text.MaxWord3Length};
    for (std::size_t i = 0; i < limits.size() && i < fields.size(); ++i) *limits[i] = fields[i];
    if (fields.size() > 6) text.Extension = fields[6];
    if (fields.size() > 7 && !fields[7].empty()) {
        const auto flags = static_cast<unsigned char>(fields[7][0]);
        text.Word2FromWordlist2 = (flags & 1) != 0;
        text.Word3FromWordlist3 = (flags & 2) != 0;
        text.SortOutput = (flags & 4) != 0;
    }

    std::array<std::int32_t, 6> expected{};
    std::string expectedError;
    for (std::size_t i = 0; i < limits.size() && expectedError.empty(); ++i) {
        const std::optional<std::int32_t> value = ConvertLiterally(*limits[i]);
        if (!value) {
            expectedError = InvalidIntegerMessage(*limits[i]);
        } else {
            expected[i] = i % 2 == 0 ? std::max(*value, std::int32_t{1}) : *value;
        }
    }

    try {
        const ClassifierSettings s = ReadClassifierSettings(text);
        FUZZ_CHECK(expectedError.empty(), "no error, expected " + fuzz::Quoted(expectedError));
        const std::array<std::int32_t, 6> got = {s.MinWord1Length, s.MaxWord1Length,
                                                 s.MinWord2Length, s.MaxWord2Length,
                                                 s.MinWord3Length, s.MaxWord3Length};
        for (std::size_t i = 0; i < got.size(); ++i) {
            FUZZ_CHECK(got[i] == expected[i], "limit " + std::to_string(i) + ": " +
                                                  std::to_string(got[i]) + ", expected " +
                                                  std::to_string(expected[i]));
        }
        FUZZ_CHECK(s.ExtensionFilter == NormaliseLiterally(text.Extension),
                   fuzz::Quoted(s.ExtensionFilter));
        FUZZ_CHECK(s.Word2FromWordlist2 == text.Word2FromWordlist2 &&
                       s.Word3FromWordlist3 == text.Word3FromWordlist3 &&
                       s.SortOutput == text.SortOutput,
                   std::string("check boxes"));
    } catch (const Error& e) {
        FUZZ_CHECK(e.what() == expectedError,
                   fuzz::Quoted(e.what()) + ", expected " + fuzz::Quoted(expectedError));
    }
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckStrToInt(input);
    FUZZ_CHECK(NormaliseExtensionFilter(input) == NormaliseLiterally(input), fuzz::Quoted(input));
    CheckReadClassifierSettings(input);
    return 0;
}
