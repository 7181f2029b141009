#include "input/GzipDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <new>

#include "base/Errors.h"

namespace corvantis {
namespace {

// Output is made in pieces of this size and appended to the caller's string:
// large enough that the append and the call into zlib cost nothing next to
// inflating, small enough to keep in cache.
constexpr std::size_t kBufferSize = std::size_t{64} << 10;

// zlib's window bits 15 with 16 added: a 32 KiB window and a gzip wrapper,
// whose header and CRC-32/length trailer zlib checks itself.
constexpr int kGzipWindowBits = 15 + 16;

[[noreturn]] void ThrowInvalidData() { throw Error(std::string(GzipDecoder::kInvalidDataMessage)); }

}  // namespace

GzipDecoder::GzipDecoder(std::size_t outputLimit)
    : m_stream(std::make_unique<z_stream>()),
      m_buffer(std::make_unique<char[]>(kBufferSize)),
      m_outputLimit(outputLimit) {
    assert(outputLimit > 0 && "GzipDecoder needs room for some output per call");
    if (inflateInit2(m_stream.get(), kGzipWindowBits) != Z_OK) throw std::bad_alloc();
}

GzipDecoder::~GzipDecoder() { inflateEnd(m_stream.get()); }

bool GzipDecoder::LooksGzipped(std::string_view firstBytes) {
    return firstBytes.size() >= 2 && static_cast<unsigned char>(firstBytes[0]) == 0x1f &&
           static_cast<unsigned char>(firstBytes[1]) == 0x8b;
}

void GzipDecoder::Feed(std::string_view input, std::string& out) {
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
    if (m_state == State::kInMember || !m_anyMember) ThrowInvalidData();
}

std::size_t GzipDecoder::Decode(std::string_view input, std::size_t budget, std::string& out) {
    z_stream& stream = *m_stream;
    std::size_t used = 0;
    m_stalled = false;
    for (;;) {
        switch (m_state) {
            case State::kPadding:
                for (; used < input.size(); ++used) {
                    if (input[used] != '\0') ThrowInvalidData();
                }
                return used;

            case State::kBetweenMembers:
                if (used == input.size()) return used;
                // Zeros before any member fail too: Finish wants a member.
                if (input[used] == '\0') {
                    m_state = State::kPadding;
                    continue;
                }
                // Anything else must be the header of a further member.
                if (inflateReset(&stream) != Z_OK) ThrowInvalidData();
                m_state = State::kInMember;
                continue;

            case State::kInMember: {
                if (budget == 0) {
                    m_stalled = true;
                    return used;
                }
                const std::size_t piece = std::min(budget, kBufferSize);
                const std::size_t offered = std::min<std::size_t>(input.size() - used, UINT_MAX);
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + used));
                stream.avail_in = static_cast<uInt>(offered);
                stream.next_out = reinterpret_cast<Bytef*>(m_buffer.get());
                stream.avail_out = static_cast<uInt>(piece);
                const int status = inflate(&stream, Z_NO_FLUSH);
                const std::size_t produced = piece - stream.avail_out;
                const std::size_t consumed = offered - stream.avail_in;
                out.append(m_buffer.get(), produced);
                used += consumed;
                budget -= produced;

                if (status == Z_STREAM_END) {
                    m_state = State::kBetweenMembers;
                    m_anyMember = true;
                    continue;
                }
                if (status == Z_MEM_ERROR) throw std::bad_alloc();
                // Z_BUF_ERROR only says that no progress was possible.
                if (status != Z_OK && status != Z_BUF_ERROR) ThrowInvalidData();
                // A full buffer may mean more output without more input.
                if (stream.avail_out == 0) continue;
                if (used == input.size()) return used;
                // With room on both sides zlib always moves; guard the loop anyway.
                if (produced == 0 && consumed == 0) ThrowInvalidData();
                continue;  // input longer than zlib takes in one call
            }
        }
    }
}

}  // namespace corvantis
