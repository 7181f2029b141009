#pragma once
// Archives and compressed streams for tests, fuzz targets and benchmarks,
// made by libarchive's own writers rather than kept as binary fixtures.
// Header-only; the user links LibArchive::LibArchive.

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis::test {

enum class ArchiveFormat { kZip, kTar, kSevenZip };
enum class Compression { kXz, kZstd, kBzip2, kLz4, kGzip };

struct ArchiveEntry {
    std::string path;
    std::string data;
    bool folder = false;
};

namespace archive_detail {

inline la_ssize_t Append(struct archive*, void* target, const void* bytes, size_t size) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(bytes), size);
    return static_cast<la_ssize_t>(size);
}

inline void Check(struct archive* a, int status) {
    if (status < ARCHIVE_WARN) {
        const std::string reason = archive_error_string(a) ? archive_error_string(a) : "";
        archive_write_free(a);
        throw std::runtime_error("libarchive: " + reason);
    }
}

inline void AddFilter(struct archive* a, Compression compression) {
    switch (compression) {
        case Compression::kXz:
            Check(a, archive_write_add_filter_xz(a));
            break;
        case Compression::kZstd:
            Check(a, archive_write_add_filter_zstd(a));
            break;
        case Compression::kBzip2:
            Check(a, archive_write_add_filter_bzip2(a));
            break;
        case Compression::kLz4:
            Check(a, archive_write_add_filter_lz4(a));
            break;
        case Compression::kGzip:
            Check(a, archive_write_add_filter_gzip(a));
            break;
    }
}

// Writes the entries into a with its format and filters already set.
inline std::string Write(struct archive* a, const std::vector<ArchiveEntry>& entries) {
    std::string out;
    // No padding of the last block: the bytes are exactly the format's.
    Check(a, archive_write_set_bytes_in_last_block(a, 1));
    Check(a, archive_write_open(a, &out, nullptr, &Append, nullptr));
    for (const ArchiveEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, e.folder ? 0755 : 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        Check(a, archive_write_header(a, entry));
        if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    Check(a, archive_write_close(a));
    archive_write_free(a);
    return out;
}

}  // namespace archive_detail

// An archive of the entries, compressed as well when `compression` is given.
// A passphrase encrypts a zip (traditional PKWARE encryption).
inline std::string MakeArchive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries,
                               const Compression* compression = nullptr,
                               const char* passphrase = nullptr) {
    struct archive* a = archive_write_new();
    switch (format) {
        case ArchiveFormat::kZip:
            archive_detail::Check(a, archive_write_set_format_zip(a));
            break;
        case ArchiveFormat::kTar:
            archive_detail::Check(a, archive_write_set_format_pax_restricted(a));
            break;
        case ArchiveFormat::kSevenZip:
            archive_detail::Check(a, archive_write_set_format_7zip(a));
            break;
    }
    if (compression != nullptr) archive_detail::AddFilter(a, *compression);
    if (passphrase != nullptr) {
        archive_detail::Check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"));
        archive_detail::Check(a, archive_write_set_passphrase(a, passphrase));
    }
    return archive_detail::Write(a, entries);
}

// The bytes compressed as one stream, as xz(1), zstd(1), bzip2(1), lz4(1) or
// gzip(1) write a single file.
inline std::string Compress(Compression compression, std::string_view data) {
    if (compression == Compression::kLz4 && data.empty()) {
        // libarchive 3.6's lz4 writer fails on no data: the frame lz4(1)
        // writes for an empty file.
        return std::string("\x04\x22\x4D\x18\x64\x40\xA7\x00\x00\x00\x00\x05\x5D\xCC\x02", 15);
    }
    struct archive* a = archive_write_new();
    archive_detail::Check(a, archive_write_set_format_raw(a));
    archive_detail::AddFilter(a, compression);
    return archive_detail::Write(a, {{"data", std::string(data), false}});
}

}  // namespace corvantis::test
