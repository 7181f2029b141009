#pragma once
// Internationalised domain names: labels in their ASCII form ("xn--" and
// Punycode, as zone files hold them) decoded to Unicode, so that
// "xn--bcher-kva.de" reads as "bücher.de".
//
// Only labels that begin with "xn--" (any case) are decoded, the extension's
// as any other ("shop.xn--p1ai" reads as "shop.рф"), each with ICU's
// UTS #46 ToUnicode, nontransitional as browsers do it ("ß" stays "ß"), with
// the bidi rule and the ContextJ rules checked label by label. Every other
// label is copied as it stands: no case mapping, no normalisation. A decoded
// label comes out as UTS #46 keeps it, in lower case and NFC, and is valid
// UTF-8. A label whose decoding reports any error (bad Punycode, a label
// that decodes to ASCII only, a disallowed or upper-case character, a hyphen
// at either end, a broken bidi or joiner rule) makes the whole text fail: it
// is then left exactly as it was.
//
// Cost: a text without an "xn--" label costs one scan for its dots and
// allocates nothing. A text with one pays ICU's conversion of that label.
// Safe to call from any number of threads at once.

#include <string>
#include <string_view>

namespace corvantis {

// Whether some label of text (the text before, between or after its dots)
// begins with "xn--", in any case.
bool HasAceLabel(std::string_view text);

// Writes text with every "xn--" label decoded into out and returns true;
// returns false, with out unspecified, when text has no such label or one
// of them fails to decode. out keeps its capacity from call to call.
// Throws Error when ICU cannot open its UTS #46 data.
bool DecodeAceLabels(std::string_view text, std::string& out);

}  // namespace corvantis
