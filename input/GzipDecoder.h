#pragma once
// Decompresses a gzip stream (RFC 1952) as its bytes arrive.
//
// Members written one after another (`cat a.gz b.gz`) decode as the
// concatenation of their contents. After the last member, zero bytes are
// accepted and ignored, as tape and block padding leaves them and gzip(1)
// tolerates them; any other byte there must begin a further member.
//
// Two inflaters do the deflate work, chosen when the decoder is made: ISA-L's
// igzip (several times zlib's speed; present when ISA-L was found at build
// time) and zlib. The gzip framing (header, CRC-32 and length trailer) is
// read here for both, and both give the same bytes and the same verdict on
// every stream.
//
// Memory is bounded whatever the compression ratio: one Feed call appends at
// most outputLimit bytes to out. Deflate expands by up to about 1,000 times,
// so a 256 KiB block of a "zip bomb" could otherwise make a quarter of a
// gigabyte in one call. When the limit stops a call, the input not yet
// decoded is kept (copied, so the caller's buffer may go) and HasPending()
// says so; the caller drains out and calls Feed with an empty view until
// HasPending() is false, then goes on with its next block:
//
//     decoder.Feed(block, text);
//     Consume(text);  // uses text and empties it
//     while (decoder.HasPending()) {
//         decoder.Feed({}, text);
//         Consume(text);
//     }
//
// Held at once: the inflater's state and 32 KiB window (some 45 KiB for
// zlib, 85 KiB for ISA-L), a 64 KiB output buffer, the input kept by a
// stopped call and the caller's out, in which Feed makes room up front for
// what its input is likely to give (at most outputLimit) and inflates
// straight into it where it can.
//
// Failure: a corrupt header or body, a CRC or length trailer that does not
// match, bytes after a member that begin no valid member, or a stream that
// ends inside a member throw Error(kInvalidDataMessage). After any exception
// the decoder is not to be used again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvantis {

class RawInflater;

class GzipDecoder {
public:
    enum class Inflater { kZlib, kIsal };

    static constexpr std::string_view kInvalidDataMessage = "Invalid compressed data";
    // Four times the reader's 256 KiB block: a typical zone compresses about
    // six to one, so most blocks decode in one call.
    static constexpr std::size_t kDefaultOutputLimit = std::size_t{1} << 20;

    // Whether this build has the inflater (zlib always).
    static bool IsAvailable(Inflater inflater);
    // ISA-L where the build has it, else zlib.
    static Inflater Fastest();

    // REQUIRES: outputLimit > 0 and IsAvailable(inflater).
    explicit GzipDecoder(std::size_t outputLimit = kDefaultOutputLimit,
                         Inflater inflater = Fastest());
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;
    ~GzipDecoder();

    // True when the bytes begin as every gzip member's header must: the
    // magic number 1f 8b, compression method 8 and no reserved flag bit.
    static bool LooksGzipped(std::string_view firstBytes);

    // Decodes input (any split of the stream gives the same output) after any
    // input kept from before, appending at most outputLimit bytes to out.
    void Feed(std::string_view input, std::string& out);

    // True when the last Feed stopped at the output limit with input, or
    // output, still to come.
    bool HasPending() const { return m_stalled; }

    // Called once at the end of the stream. Decodes anything still pending
    // (without the output limit: drain with Feed first to keep memory
    // bounded), then throws when the stream ended inside a member or held
    // no member at all.
    void Finish(std::string& out);

private:
    enum class State { kBetweenMembers, kHeader, kBody, kPadding };

    // Decodes from input, appending at most budget bytes; returns the number
    // of input bytes used and sets m_stalled.
    std::size_t Decode(std::string_view input, std::size_t budget, std::string& out);
    // The steps of Decode, one per state; each returns the input bytes used.
    void StartMember(char first);
    std::size_t ReadHeader(std::string_view input);
    // goOn: Decode has more to do (a member ended, or output or input is left).
    std::size_t Inflate(std::string_view input, std::size_t& budget, std::string& out, bool& goOn);
    std::size_t SkipPadding(std::string_view input);

    // The parts of a member's header, read one after another.
    enum class HeaderPart { kFixed, kExtraLength, kExtra, kName, kComment, kHeaderCrc };
    struct Header {
        HeaderPart part = HeaderPart::kFixed;
        unsigned char flags = 0;
        std::size_t have = 0;           // bytes of the current part read
        std::uint32_t extraLength = 0;  // of the extra field
        std::uint32_t crc = 0;          // CRC-32 of the header so far
        unsigned char bytes[10] = {};   // the fixed part, or a length or CRC
    };

    std::unique_ptr<RawInflater> m_inflater;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_outputLimit;
    std::string m_pending;  // input kept by a call that the output limit stopped
    State m_state = State::kBetweenMembers;
    Header m_header;
    bool m_stalled = false;
    bool m_anyMember = false;  // a member ended
};

}  // namespace corvantis
