// SortKeyMaker's ASCII table against ICU: for any line, in locales whose
// table is exact and in some whose table is refused, the composite key and
// the key head of the fastest path equal those of every line through ICU
// (the head is the key's first sixteen bytes, zero-padded).
//
// Input: a byte that picks the locale, then lines (split at LF).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classify/Sorting.h"
#include "fuzz/FuzzSupport.h"

namespace corvantis {
namespace {

constexpr const char* kLocales[] = {
    "",
    "en_US",
    "de_DE",
    "lt_LT",
    "sv_SE",
    "tr_TR",
    "cs_CZ",
    "da_DK",
    "ja_JP",
    "fr_CA",
    "en@colNumeric=yes",
};

struct Makers {
    explicit Makers(const std::string& locale)
        : fastest(locale), icu(locale, SortKeyMaker::Path::IcuOnly) {}
    SortKeyMaker fastest;
    SortKeyMaker icu;
};

// Made once a locale: building a table asks ICU for thousands of keys.
Makers& MakersOf(const std::string& locale) {
    static std::map<std::string, std::unique_ptr<Makers>> makers;
    std::unique_ptr<Makers>& made = makers[locale];
    if (!made) made = std::make_unique<Makers>(locale);
    return *made;
}

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::string locale = kLocales[input.Byte() % std::size(kLocales)];
    Makers& makers = MakersOf(locale);
    for (const std::string_view line : fuzz::Split(input.Rest(), '\n')) {
        std::vector<std::uint8_t> expected;
        std::vector<std::uint8_t> actual;
        makers.icu.AppendCompositeKey(line, expected);
        makers.fastest.AppendCompositeKey(line, actual);
        FUZZ_CHECK(actual == expected, "locale '" + locale + "', line " + fuzz::Quoted(line) +
                                           ": key " + Hex(actual.data(), actual.size()) +
                                           " instead of " + Hex(expected.data(), expected.size()));
        std::uint8_t expectedHead[SortKeyMaker::kKeyHeadSize] = {};
        std::copy_n(expected.begin(), std::min(expected.size(), SortKeyMaker::kKeyHeadSize),
                    expectedHead);
        for (SortKeyMaker* maker : {&makers.fastest, &makers.icu}) {
            std::uint8_t head[SortKeyMaker::kKeyHeadSize];
            maker->KeyHead(line, head);
            FUZZ_CHECK(std::equal(std::begin(head), std::end(head), std::begin(expectedHead)),
                       "locale '" + locale + "', line " + fuzz::Quoted(line) + ": head " +
                           Hex(head, sizeof head) + " instead of " +
                           Hex(expectedHead, sizeof expectedHead));
        }
    }
    return 0;
}
