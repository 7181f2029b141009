#include "input/GzipDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <new>

#include "base/Errors.h"

#if CORVANTIS_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace corvantis {
namespace {

// Output goes straight into the caller's string where it has room for this
// much; else it is made in pieces of this size and appended: large enough
// that the append and the call into the inflater cost nothing next to
// inflating, small enough to keep in cache.
constexpr std::size_t kBufferSize = std::size_t{64} << 10;

// Zone and list text deflates to about a sixth: the output that input is
// likely to give, at least a piece.
constexpr std::size_t LikelyOutput(std::size_t inputBytes) {
    return std::max(kBufferSize, 8 * inputBytes);
}

// Header flags (RFC 1952 section 2.3.1).
constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kReservedFlags = 0xE0;

constexpr std::size_t kFixedHeaderSize = 10;
constexpr std::size_t kTrailerSize = 8;

[[noreturn]] void ThrowInvalidData() { throw Error(std::string(GzipDecoder::kInvalidDataMessage)); }

const Bytef* AsBytes(const char* p) { return reinterpret_cast<const Bytef*>(p); }

std::uint32_t Crc32(std::uint32_t crc, const char* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(crc, AsBytes(bytes), static_cast<uInt>(size)));
}

std::uint32_t LittleEndian32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

// One member's deflate data and its trailer: inflated, then the CRC-32 and
// length that follow it checked.
class RawInflater {
public:
    struct Step {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        bool memberEnded = false;  // the trailer has been read and matches
        bool corrupt = false;      // the data is found corrupt after `produced`
    };

    virtual ~RawInflater() = default;
    // Starts on the deflate data of a new member.
    virtual void Reset() = 0;
    // Takes what it can of in, writing at most outSize bytes; what it wrote
    // before finding the data corrupt (or the trailer not matching) counts.
    virtual Step Inflate(const char* in, std::size_t inSize, char* out, std::size_t outSize) = 0;
};

namespace {

class ZlibInflater final : public RawInflater {
public:
    ZlibInflater() {
        // Negative window bits: raw deflate, the framing is read by the decoder.
        if (inflateInit2(&m_stream, -15) != Z_OK) throw std::bad_alloc();
    }
    ~ZlibInflater() override { inflateEnd(&m_stream); }

    void Reset() override {
        if (inflateReset(&m_stream) != Z_OK) ThrowInvalidData();
        m_inTrailer = false;
        m_trailerHave = 0;
        m_crc = Crc32(0, nullptr, 0);
        m_length = 0;
    }

    Step Inflate(const char* in, std::size_t inSize, char* out, std::size_t outSize) override {
        Step step;
        if (!m_inTrailer) {
            const std::size_t offered = std::min<std::size_t>(inSize, UINT_MAX);
            m_stream.next_in = const_cast<Bytef*>(AsBytes(in));
            m_stream.avail_in = static_cast<uInt>(offered);
            m_stream.next_out = reinterpret_cast<Bytef*>(out);
            m_stream.avail_out = static_cast<uInt>(outSize);
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            step.consumed = offered - m_stream.avail_in;
            step.produced = outSize - m_stream.avail_out;
            m_crc = Crc32(m_crc, out, step.produced);
            m_length += static_cast<std::uint32_t>(step.produced);
            if (status == Z_MEM_ERROR) throw std::bad_alloc();
            // Z_BUF_ERROR only says that no progress was possible.
            step.corrupt = status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END;
            if (status != Z_STREAM_END) return step;
            m_inTrailer = true;
        }
        const std::size_t take = std::min(kTrailerSize - m_trailerHave, inSize - step.consumed);
        // An empty view may hold no pointer at all: nothing is copied then.
        if (take > 0) std::memcpy(m_trailer + m_trailerHave, in + step.consumed, take);
        m_trailerHave += take;
        step.consumed += take;
        if (m_trailerHave < kTrailerSize) return step;
        step.corrupt =
            LittleEndian32(m_trailer) != m_crc || LittleEndian32(m_trailer + 4) != m_length;
        step.memberEnded = !step.corrupt;
        return step;
    }

private:
    z_stream m_stream{};
    bool m_inTrailer = false;
    unsigned char m_trailer[kTrailerSize] = {};
    std::size_t m_trailerHave = 0;
    std::uint32_t m_crc = 0;
    std::uint32_t m_length = 0;  // modulo 2^32, as the trailer holds it
};

#if CORVANTIS_HAVE_ISAL
class IsalInflater final : public RawInflater {
public:
    // Not cleared first: isal_inflate_init sets what inflating reads, and a
    // decoder for each of a thousand small files would clear 85 KiB each.
    IsalInflater() : m_state(std::make_unique_for_overwrite<inflate_state>()) {
        isal_inflate_init(m_state.get());
    }

    void Reset() override {
        isal_inflate_reset(m_state.get());
        // Raw deflate, its CRC-32 computed as it goes and checked with the
        // length against the trailer after it. ISA-L reads ahead in eight-byte
        // words; in this mode it gives back what it read past the trailer.
        m_state->crc_flag = ISAL_GZIP_NO_HDR_VER;
    }

    Step Inflate(const char* in, std::size_t inSize, char* out, std::size_t outSize) override {
        inflate_state& state = *m_state;
        const std::size_t offered = std::min<std::size_t>(inSize, UINT32_MAX);
        state.next_in = const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(in));
        state.avail_in = static_cast<std::uint32_t>(offered);
        state.next_out = reinterpret_cast<std::uint8_t*>(out);
        state.avail_out = static_cast<std::uint32_t>(outSize);
        const int status = isal_inflate(&state);
        Step step;
        step.consumed = offered - state.avail_in;
        step.produced = outSize - state.avail_out;
        step.corrupt = status < 0;
        step.memberEnded = !step.corrupt && state.block_state == ISAL_BLOCK_FINISH;
        return step;
    }

private:
    std::unique_ptr<inflate_state> m_state;  // some 85 KiB: not on the stack
};
#endif

std::unique_ptr<RawInflater> MakeInflater(GzipDecoder::Inflater inflater) {
#if CORVANTIS_HAVE_ISAL
    if (inflater == GzipDecoder::Inflater::kIsal) return std::make_unique<IsalInflater>();
#endif
    assert(inflater == GzipDecoder::Inflater::kZlib && "inflater not in this build");
    static_cast<void>(inflater);
    return std::make_unique<ZlibInflater>();
}

}  // namespace

bool GzipDecoder::IsAvailable(Inflater inflater) {
    return inflater == Inflater::kZlib || CORVANTIS_HAVE_ISAL;
}

GzipDecoder::Inflater GzipDecoder::Fastest() {
    return IsAvailable(Inflater::kIsal) ? Inflater::kIsal : Inflater::kZlib;
}

GzipDecoder::GzipDecoder(std::size_t outputLimit, Inflater inflater)
    : m_inflater(MakeInflater(inflater)),
      m_buffer(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      m_outputLimit(outputLimit) {
    assert(outputLimit > 0 && "GzipDecoder needs room for some output per call");
}

GzipDecoder::~GzipDecoder() = default;

bool GzipDecoder::LooksGzipped(std::string_view firstBytes) {
    return firstBytes.size() >= 4 && static_cast<unsigned char>(firstBytes[0]) == 0x1f &&
           static_cast<unsigned char>(firstBytes[1]) == 0x8b && firstBytes[2] == Z_DEFLATED &&
           (static_cast<unsigned char>(firstBytes[3]) & kReservedFlags) == 0;
}

void GzipDecoder::Feed(std::string_view input, std::string& out) {
    // Room up front for what the input is likely to give, so that a fresh
    // out (the first piece of each of a thousand files) is allocated once
    // rather than grown through copies; geometric, as appending grows it.
    const std::size_t inputBytes = input.size() + m_pending.size();
    const std::size_t likely = std::min(m_outputLimit, LikelyOutput(inputBytes));
    if (out.capacity() - out.size() < likely)
        out.reserve(std::max(out.size() + likely, 2 * out.capacity()));
    if (m_pending.empty()) {
        const std::size_t used = Decode(input, m_outputLimit, out);
        if (used < input.size()) m_pending.assign(input.substr(used));
        return;
    }
    m_pending.append(input);
    const std::size_t used = Decode(m_pending, m_outputLimit, out);
    m_pending.erase(0, used);
}

void GzipDecoder::Finish(std::string& out) {
    if (m_stalled || !m_pending.empty()) {
        Decode(m_pending, SIZE_MAX, out);
        m_pending.clear();
    }
    if (m_state == State::kHeader || m_state == State::kBody || !m_anyMember) ThrowInvalidData();
}

std::size_t GzipDecoder::Decode(std::string_view input, std::size_t budget, std::string& out) {
    std::size_t used = 0;
    m_stalled = false;
    for (;;) {
        const std::string_view rest = input.substr(used);
        switch (m_state) {
            case State::kPadding:
                return used + SkipPadding(rest);
            case State::kBetweenMembers:
                if (rest.empty()) return used;
                StartMember(rest.front());
                continue;
            case State::kHeader:
                used += ReadHeader(rest);
                // Still in the header: all input is read, more is to come.
                if (m_state == State::kHeader) return used;
                continue;
            case State::kBody: {
                if (budget == 0) {
                    m_stalled = true;
                    return used;
                }
                bool goOn = false;
                used += Inflate(rest, budget, out, goOn);
                if (!goOn) return used;
                continue;
            }
        }
    }
}

void GzipDecoder::StartMember(char first) {
    // Zeros before any member fail too: Finish wants a member.
    if (first == '\0') {
        m_state = State::kPadding;
    } else {
        // Anything else must be the header of a further member.
        m_header = Header();
        m_state = State::kHeader;
    }
}

std::size_t GzipDecoder::ReadHeader(std::string_view input) {
    Header& h = m_header;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    std::size_t used = 0;
    // Fills h.bytes up to `size` bytes; true once they are all there.
    const auto fill = [&](std::size_t size) {
        const std::size_t take = std::min(size - h.have, input.size() - used);
        std::memcpy(h.bytes + h.have, bytes + used, take);
        h.have += take;
        used += take;
        return h.have == size;
    };
    // The next part that the flags call for after `done`, or the body.
    const auto next = [&](HeaderPart done) {
        h.have = 0;
        if (done < HeaderPart::kExtraLength && (h.flags & kFlagExtra)) {
            h.part = HeaderPart::kExtraLength;
        } else if (done < HeaderPart::kName && (h.flags & kFlagName)) {
            h.part = HeaderPart::kName;
        } else if (done < HeaderPart::kComment && (h.flags & kFlagComment)) {
            h.part = HeaderPart::kComment;
        } else if (done < HeaderPart::kHeaderCrc && (h.flags & kFlagHeaderCrc)) {
            h.part = HeaderPart::kHeaderCrc;
        } else {
            m_inflater->Reset();
            m_state = State::kBody;
        }
    };
    while (m_state == State::kHeader && used < input.size()) {
        const std::size_t start = used;
        switch (h.part) {
            case HeaderPart::kFixed:
                if (!fill(kFixedHeaderSize)) break;
                if (!LooksGzipped({reinterpret_cast<const char*>(h.bytes), kFixedHeaderSize}))
                    ThrowInvalidData();
                h.flags = h.bytes[3];
                next(HeaderPart::kFixed);
                break;
            case HeaderPart::kExtraLength:
                if (!fill(2)) break;
                h.extraLength = std::uint32_t{h.bytes[0]} | std::uint32_t{h.bytes[1]} << 8;
                h.part = HeaderPart::kExtra;
                h.have = 0;
                break;
            case HeaderPart::kExtra: {
                const std::size_t take = std::min<std::size_t>(h.extraLength, input.size() - used);
                used += take;
                h.extraLength -= static_cast<std::uint32_t>(take);
                if (h.extraLength == 0) next(HeaderPart::kExtra);
                break;
            }
            case HeaderPart::kName:
            case HeaderPart::kComment: {
                const void* nul = std::memchr(bytes + used, '\0', input.size() - used);
                used =
                    nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes) +
                              1
                        : input.size();
                if (nul) next(h.part);
                break;
            }
            case HeaderPart::kHeaderCrc:
                // The low 16 bits of the CRC-32 of the header before this field.
                if (!fill(2)) return used;
                if ((std::uint32_t{h.bytes[0]} | std::uint32_t{h.bytes[1]} << 8) !=
                    (h.crc & 0xFFFF))
                    ThrowInvalidData();
                next(HeaderPart::kHeaderCrc);
                return used;
        }
        h.crc = Crc32(h.crc, input.data() + start, used - start);
    }
    return used;
}

std::size_t GzipDecoder::Inflate(std::string_view input, std::size_t& budget, std::string& out,
                                 bool& goOn) {
    const std::size_t start = out.size();
    const std::size_t room = out.capacity() - start;
    // Straight into out where it has room for a piece: no copy, and fewer
    // calls, at each of which ISA-L puts its window aside. No more of the
    // room than the input is likely to fill is made ready (cleared) for it:
    // a small file's piece would clear a whole recycled buffer.
    const bool direct = room >= kBufferSize;
    const std::size_t piece =
        std::min(budget, direct ? std::min(room, LikelyOutput(input.size())) : kBufferSize);
    if (direct) out.resize(start + piece);
    const RawInflater::Step step = m_inflater->Inflate(
        input.data(), input.size(), direct ? out.data() + start : m_buffer.get(), piece);
    if (direct) {
        out.resize(start + step.produced);
    } else {
        out.append(m_buffer.get(), step.produced);
    }
    budget -= step.produced;
    // What came before the damage is handed on first, as in any split.
    if (step.corrupt) ThrowInvalidData();
    if (step.memberEnded) {
        m_state = State::kBetweenMembers;
        m_anyMember = true;
    } else if (step.produced == 0 && step.consumed == 0 && !input.empty()) {
        // With room on both sides an inflater always moves; guard the loop anyway.
        ThrowInvalidData();
    }
    // A full buffer may mean more output without more input; input left
    // over means more than one call takes.
    goOn = step.memberEnded || step.produced == piece || step.consumed < input.size();
    return step.consumed;
}

std::size_t GzipDecoder::SkipPadding(std::string_view input) {
    for (const char c : input) {
        if (c != '\0') ThrowInvalidData();
    }
    return input.size();
}

}  // namespace corvantis
