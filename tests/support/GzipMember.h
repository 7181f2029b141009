#pragma once
// Gzip data for tests and benchmarks, made by zlib's own deflate rather than
// kept as binary fixtures. Header-only; the user links ZLIB::ZLIB.

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace corvantis::test {

enum class GzipHeader { kPlain, kNamed };

// One gzip member holding data. A named header carries a file name, as
// gzip(1) writes, a comment and a header CRC.
inline std::string GzipMember(std::string_view data, int level = Z_DEFAULT_COMPRESSION,
                              GzipHeader header = GzipHeader::kPlain) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    char name[] = "com.zone";
    char comment[] = "daily";
    gz_header fields{};
    if (header == GzipHeader::kNamed) {
        fields.name = reinterpret_cast<Bytef*>(name);
        fields.comment = reinterpret_cast<Bytef*>(comment);
        fields.hcrc = 1;
        deflateSetHeader(&stream, &fields);
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

}  // namespace corvantis::test
