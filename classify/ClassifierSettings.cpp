#include "classify/ClassifierSettings.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/Ascii.h"
#include "base/Errors.h"
#include "classify/Idn.h"

namespace corvantis {
namespace {

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 32);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    throw Error(message);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// At most 8 hex digits, so the value always fits 32 bits.
constexpr std::size_t kMaxHexDigits = 8;

std::int32_t ReadMinimum(std::string_view text) {
    const std::int32_t value = StrToInt(text);
    return value < 1 ? 1 : value;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    const std::size_t digitCount = n - i;
    if (digitCount == 0) ThrowNotAnInteger(text);

    if (hex) {
        if (digitCount > kMaxHexDigits) ThrowNotAnInteger(text);
        std::uint32_t bits = 0;
        for (; i < n; ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0) ThrowNotAnInteger(text);
            bits = (bits << 4) | static_cast<std::uint32_t>(digit);
        }
        // Negation of the bit pattern wraps: "-$80000000" stays -2147483648.
        if (negative) bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }

    // Accumulate in 64 bits and stop as soon as the magnitude leaves the
    // 32-bit range, so any number of leading zeros is fine.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') ThrowNotAnInteger(text);
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit) ThrowNotAnInteger(text);
    }
    if (!negative && magnitude == kLimit) ThrowNotAnInteger(text);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string NormaliseExtensionFilter(std::string_view text) {
    if (!text.empty() && text.front() == '.') text.remove_prefix(1);
    std::string filter(text);
    AsciiLowerInPlace(filter);
    return filter;
}

ClassifierSettings ReadClassifierSettings(const ClassifierSettingsText& text) {
    ClassifierSettings settings;
    settings.MinWord1Length = ReadMinimum(text.MinWord1Length);
    settings.MaxWord1Length = StrToInt(text.MaxWord1Length);
    settings.MinWord2Length = ReadMinimum(text.MinWord2Length);
    settings.MaxWord2Length = StrToInt(text.MaxWord2Length);
    settings.MinWord3Length = ReadMinimum(text.MinWord3Length);
    settings.MaxWord3Length = StrToInt(text.MaxWord3Length);
    settings.ExtensionFilter = NormaliseExtensionFilter(text.Extension);
    if (text.DecodeIdn) {
        std::string decoded;
        if (DecodeAceLabels(settings.ExtensionFilter, decoded))
            settings.ExtensionFilter = std::move(decoded);
    }
    settings.Word2FromWordlist2 = text.Word2FromWordlist2;
    settings.Word3FromWordlist3 = text.Word3FromWordlist3;
    settings.SortOutput = text.SortOutput;
    settings.DecodeIdn = text.DecodeIdn;
    return settings;
}

}  // namespace corvantis
