// UTF-16 decoding on any bytes, against a literal reading of UTF-16 (each
// code point written with the codec's own UTF-8 encoder): the
// decoder fed in any pieces, and DecodedInput on the bytes after a
// byte-order mark, give the code points one at a time, a surrogate without
// its partner and an odd last byte as U+FFFD; the output is valid UTF-8.
//
// Input: a byte of choices (byte order, threading), a block-size byte, four
// bytes seeding the pieces, then the UTF-16 bytes (without the mark).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/TextCodec.h"
#include "fuzz/FuzzSupport.h"
#include "input/DecodedInput.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/Random.h"

namespace corvantis {
namespace {

// The units read whole, one rule at a time.
std::string Literally(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, high || low ? char32_t{0xFFFD} : char32_t{u});
        }
    }
    if (bytes.size() % 2 != 0) AppendUtf8(out, 0xFFFD);
    return out;
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::uint8_t choices = input.Byte();
    const std::size_t blockSize = fuzz::BlockSize(input.Byte());
    test::Random random(input.Word32());
    const std::string_view bytes = input.Rest();
    const bool bigEndian = (choices & 1) != 0;

    const std::string expected = Literally(bytes, bigEndian);
    Utf16Decoder decoder(bigEndian);
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = random.Below(9);
        decoder.Feed(bytes.substr(at, piece), out);
        at += piece;
    }
    decoder.Finish(out);
    FUZZ_CHECK(out == expected,
               "in pieces " + fuzz::Quoted(out) + ", literally " + fuzz::Quoted(expected));
    FUZZ_CHECK(IsValidUtf8(out), fuzz::Quoted(out));

    // The whole reading function, with the mark in front. FF FE 00 00
    // begins UTF-32, which it refuses.
    std::string file = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    file += bytes;
    if (!bigEndian && bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '\0') return 0;
    const test::MemoryFile memory(file);
    DecodedInput reader(memory.Rewound(), "fuzz input", blockSize,
                        (choices & 2) != 0 ? DecodedInput::Threading::kDecodeAside
                                           : DecodedInput::Threading::kCallerOnly);
    std::string text;
    while (reader.Read(text)) {
    }
    FUZZ_CHECK(text == expected,
               "read " + fuzz::Quoted(text) + ", literally " + fuzz::Quoted(expected));
    return 0;
}
