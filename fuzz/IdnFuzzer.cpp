// DecodeAceLabels on any text against ICU's own UTS #46 ToUnicode of each
// "xn--" label alone: the same labels decoded, or the whole text failing
// where one of them fails; every other label copied; a text without such a
// label untouched; decoded labels valid UTF-8 in NFC, holding no "." and
// some non-ASCII, so that decoding the output again finds nothing to do.
//
// Input: a byte of choices, then lines (split at LF), each a text.

#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TextCodec.h"
#include "classify/Idn.h"
#include "fuzz/FuzzSupport.h"

namespace corvantis {
namespace {

enum Choice : std::uint8_t {
    // Every label gets "xn--" in front, so that runs spend their time on
    // Punycode rather than on finding the prefix.
    kPrefixEveryLabel = 1,
    // The text as the core's per-line decoding leaves it: valid UTF-8.
    kDecodeLine = 2,
};

bool LiterallyAce(std::string_view label) {
    return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
           (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The label alone as ICU's name-to-Unicode gives it with the options the
// decoder promises; nullopt when ICU reports an error.
std::optional<std::string> IcuToUnicode(std::string_view label) {
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        FUZZ_CHECK(U_SUCCESS(status), std::string(u_errorName(status)));
        return std::unique_ptr<UIDNA, IdnaCloser>(opened);
    }();
    std::string out(16, '\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length = uidna_nameToUnicodeUTF8(
            idna.get(), label.data(), static_cast<std::int32_t>(label.size()), out.data(),
            static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status) || info.errors != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

bool IsNfc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    FUZZ_CHECK(U_SUCCESS(status), std::string(u_errorName(status)));
    std::vector<UChar> utf16(utf8.size() + 1);
    std::int32_t length = 0;
    u_strFromUTF8(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length, utf8.data(),
                  static_cast<std::int32_t>(utf8.size()), &status);
    FUZZ_CHECK(U_SUCCESS(status), std::string(u_errorName(status)));
    const bool normalised = unorm2_isNormalized(nfc, utf16.data(), length, &status);
    FUZZ_CHECK(U_SUCCESS(status), std::string(u_errorName(status)));
    return normalised;
}

void CheckText(std::string_view text) {
    const std::vector<std::string_view> labels = fuzz::Split(text, '.');
    bool literallyAce = false;
    for (const std::string_view label : labels) literallyAce = literallyAce || LiterallyAce(label);
    FUZZ_CHECK(HasAceLabel(text) == literallyAce, fuzz::Quoted(text));

    std::string out = "what an earlier call left";
    const bool decoded = DecodeAceLabels(text, out);
    FUZZ_CHECK(literallyAce || !decoded, "no ACE label, yet decoded: " + fuzz::Quoted(text));
    if (!literallyAce) return;

    // What ICU makes of each label alone. A label holding a character that
    // ICU maps to a full stop is several labels to it: the decoder is then
    // free to fail, and only its own promises are checked.
    std::string expected;
    bool expectDecoded = true;
    bool comparable = true;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) expected += '.';
        if (!LiterallyAce(labels[i])) {
            expected += labels[i];
            continue;
        }
        const std::optional<std::string> icu = IcuToUnicode(labels[i]);
        if (!icu) {
            expectDecoded = false;
        } else {
            comparable = comparable && icu->find('.') == std::string::npos;
            expected += *icu;
        }
    }
    if (comparable) {
        FUZZ_CHECK(decoded == expectDecoded,
                   fuzz::Quoted(text) +
                       (decoded ? " decoded to " + fuzz::Quoted(out) : std::string(" failed")) +
                       (expectDecoded ? ", ICU gives " + fuzz::Quoted(expected)
                                      : std::string(", ICU fails a label")));
        if (decoded) {
            FUZZ_CHECK(out == expected, fuzz::Quoted(text) + " decoded to " + fuzz::Quoted(out) +
                                            ", ICU gives " + fuzz::Quoted(expected));
        }
    }
    if (!decoded) return;

    const std::vector<std::string_view> outLabels = fuzz::Split(out, '.');
    FUZZ_CHECK(outLabels.size() == labels.size(),
               fuzz::Quoted(text) + " decoded to " + fuzz::Quoted(out) + ": labels differ");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string_view label = outLabels[i];
        if (!LiterallyAce(labels[i])) {
            FUZZ_CHECK(label == labels[i], fuzz::Quoted(text) + " decoded to " + fuzz::Quoted(out));
            continue;
        }
        bool nonAscii = false;
        for (const char c : label) nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
        FUZZ_CHECK(nonAscii && IsValidUtf8(label) && IsNfc(label),
                   fuzz::Quoted(labels[i]) + " decoded to " + fuzz::Quoted(label));
    }
    // Nothing is left to decode in the output.
    std::string again;
    FUZZ_CHECK(!DecodeAceLabels(out, again), fuzz::Quoted(text) + " decoded to " +
                                                 fuzz::Quoted(out) + " and again to " +
                                                 fuzz::Quoted(again));
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::uint8_t choices = input.Byte();
    std::string text;
    std::string scratch;
    for (std::string_view line : fuzz::Split(input.Rest(), '\n')) {
        if ((choices & kDecodeLine) != 0) line = DecodeLine(line, scratch);
        text.clear();
        if ((choices & kPrefixEveryLabel) != 0) {
            const std::vector<std::string_view> labels = fuzz::Split(line, '.');
            for (std::size_t i = 0; i < labels.size(); ++i) {
                if (i > 0) text += '.';
                text += "xn--";
                text += labels[i];
            }
        } else {
            text = line;
        }
        CheckText(text);
    }
    return 0;
}
