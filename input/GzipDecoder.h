#pragma once
// Decompresses a gzip stream (RFC 1952) as its bytes arrive, with zlib.
//
// Members written one after another (`cat a.gz b.gz`) decode as the
// concatenation of their contents. After the last member, zero bytes are
// accepted and ignored, as tape and block padding leaves them and gzip(1)
// tolerates them; any other byte there must begin a further member.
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
// Held at once: zlib's state and 32 KiB window, a 64 KiB output buffer, the
// input kept by a stopped call and the caller's out.
//
// Failure: a corrupt header or body, a CRC or length trailer that does not
// match, bytes after a member that begin no valid member, or a stream that
// ends inside a member throw Error(kInvalidDataMessage). After any exception
// the decoder is not to be used again.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct z_stream_s;

namespace corvantis {

class GzipDecoder {
public:
    static constexpr std::string_view kInvalidDataMessage = "Invalid compressed data";
    // Four times the reader's 256 KiB block: a typical zone compresses about
    // six to one, so most blocks decode in one call.
    static constexpr std::size_t kDefaultOutputLimit = std::size_t{1} << 20;

    // REQUIRES: outputLimit > 0.
    explicit GzipDecoder(std::size_t outputLimit = kDefaultOutputLimit);
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;
    ~GzipDecoder();

    // True when the bytes begin with the gzip magic number 1f 8b.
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
    enum class State { kBetweenMembers, kInMember, kPadding };

    // Decodes from input, appending at most budget bytes; returns the number
    // of input bytes used and sets m_stalled.
    std::size_t Decode(std::string_view input, std::size_t budget, std::string& out);

    std::unique_ptr<z_stream_s> m_stream;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_outputLimit;
    std::string m_pending;  // input kept by a call that the output limit stopped
    State m_state = State::kBetweenMembers;
    bool m_stalled = false;
    bool m_anyMember = false;  // a member ended
};

}  // namespace corvantis
