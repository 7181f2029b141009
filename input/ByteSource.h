#pragma once
// A stream of bytes pulled piece by piece, and the small adaptors that stack
// the readers of input/ on one another: a descriptor at the bottom
// (DescriptorSource.h), decoders above it (gzip, archives, UTF-16), the text
// on top (DecodedInput.h).

#include <string>
#include <string_view>
#include <utility>

namespace corvantis {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Appends the next piece of the stream to out (possibly nothing); false,
    // appending nothing, once the stream has ended. Throws on failure
    // (FileError for the descriptor, Error for data that does not decode).
    virtual bool Read(std::string& out) = 0;
};

// The bytes read ahead to tell the stream's format, then the rest of it.
class PrefixedSource final : public ByteSource {
public:
    PrefixedSource(std::string prefix, ByteSource& rest)
        : m_prefix(std::move(prefix)), m_rest(rest) {}

    bool Read(std::string& out) override {
        if (m_prefix.empty()) return m_rest.Read(out);
        // An empty out takes the prefix's buffer rather than a copy of it.
        if (out.empty()) {
            out.swap(m_prefix);
        } else {
            out += m_prefix;
        }
        m_prefix = std::string();
        return true;
    }

private:
    std::string m_prefix;
    ByteSource& m_rest;
};

// A decoder that is fed, as GzipDecoder and Utf16Decoder are (Feed,
// HasPending, Finish), made a source over the bytes it decodes.
template <typename Decoder>
class DecodingSource final : public ByteSource {
public:
    template <typename... Args>
    explicit DecodingSource(ByteSource& encoded, Args&&... args)
        : m_encoded(encoded), m_decoder(std::forward<Args>(args)...) {}

    bool Read(std::string& out) override {
        if (m_decoder.HasPending()) {
            m_decoder.Feed({}, out);
            return true;
        }
        if (m_ended) return false;
        m_block.clear();
        if (m_encoded.Read(m_block)) {
            m_decoder.Feed(m_block, out);
        } else {
            m_ended = true;
            m_decoder.Finish(out);
        }
        return true;
    }

    const Decoder& GetDecoder() const { return m_decoder; }

private:
    ByteSource& m_encoded;
    Decoder m_decoder;
    std::string m_block;
    bool m_ended = false;
};

}  // namespace corvantis
