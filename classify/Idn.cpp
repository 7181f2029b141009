#include "classify/Idn.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "base/Ascii.h"
#include "base/Errors.h"

namespace corvantis {
namespace {

constexpr std::uint32_t kUts46Options =
    UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One instance for the process: ICU's UTS #46 objects are immutable and may
// be used by many threads at once.
const UIDNA* Uts46() {
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(kUts46Options, &status);
        if (U_FAILURE(status)) {
            throw Error(std::string("Cannot open the decoding of internationalised names: ") +
                        u_errorName(status));
        }
        return std::unique_ptr<UIDNA, IdnaCloser>(opened);
    }();
    return idna.get();
}

bool IsAceLabel(std::string_view label) {
    return label.size() >= 4 && AsciiToLower(label[0]) == 'x' && AsciiToLower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// Appends the Unicode form of an "xn--" label; false when ICU reports an
// error (out then holds something of no use).
bool AppendDecodedLabel(const UIDNA* idna, std::string_view label, std::string& out) {
    if (label.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4))
        return false;
    // Punycode spends at least one byte on each code point it encodes, and a
    // code point takes at most four bytes of UTF-8, so four bytes a label
    // byte nearly always hold the result. But UTS #46 maps the label before
    // decoding it, and a few characters map to longer ASCII ("ⅷ" to
    // "viii"): ICU then names the size it needs, and is asked again.
    std::size_t capacity = 4 * label.size();
    const std::size_t at = out.size();
    for (;;) {
        out.resize(at + capacity);
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length = uidna_labelToUnicodeUTF8(
            idna, label.data(), static_cast<std::int32_t>(label.size()), out.data() + at,
            static_cast<std::int32_t>(capacity), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(length) > capacity) {
            capacity = static_cast<std::size_t>(length);
            continue;
        }
        if (U_FAILURE(status) || info.errors != 0) return false;
        out.resize(at + static_cast<std::size_t>(length));
        return true;
    }
}

}  // namespace

bool HasAceLabel(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        if (IsAceLabel(std::string_view(p, static_cast<std::size_t>(end - p)))) return true;
        const void* dot = std::memchr(p, '.', static_cast<std::size_t>(end - p));
        if (dot == nullptr) return false;
        p = static_cast<const char*>(dot) + 1;
    }
}

bool DecodeAceLabels(std::string_view text, std::string& out) {
    if (!HasAceLabel(text)) return false;
    const UIDNA* idna = Uts46();
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view label =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!IsAceLabel(label)) {
            out += label;
        } else if (!AppendDecodedLabel(idna, label, out)) {
            return false;
        }
        if (dot == std::string_view::npos) return true;
        out += '.';
        start = dot + 1;
    }
}

}  // namespace corvantis
