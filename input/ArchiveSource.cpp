/*
 * Reads, through libarchive, the one file a zip or tar holds, or the contents of an xz, zstd,
 * bzip2 or lz4 stream, and hands it out in 256 KiB pieces. libarchive pulls its input through
 * callbacks: ReadEncoded takes pieces from the source below, while ReadFile and SeekFile read a
 * regular zip or tar file in place so that libarchive can seek. Read opens the archive on its
 * first call, and for such a file Open first makes an uncounted pass that counts the entries, then
 * reopens the archive to read it. Exceptions from below are kept across libarchive's C code and
 * rethrown by Fail.
 */
#include "input/ArchiveSource.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "base/Errors.h"
#include "input/DescriptorSource.h"
#include "input/GzipDecoder.h"

namespace corvantis {
namespace {

// libarchive's output is taken in pieces of this size.
constexpr std::size_t kPieceSize = std::size_t{256} << 10;

// A file whose lines are wanted: a regular file, not macOS's AppleDouble
// companion of one.
bool IsListFile(archive_entry* entry) {
    // NextFile skips folders, links and any other entry that is not a regular file; an entry with
    // no path still counts.
    if (archive_entry_filetype(entry) != AE_IFREG) return false;
    const char* path = archive_entry_pathname(entry);
    return path == nullptr || !std::string_view(path).starts_with("__MACOSX/");
}

// zip and tar return after adding their format, while the compressed kinds add only a filter and
// fall through to the raw and empty formats.
void Configure(archive* a, ContentKind kind) {
    switch (kind) {
        case ContentKind::kZip:
            archive_read_support_format_zip(a);
            return;
        case ContentKind::kTar:
            archive_read_support_format_tar(a);
            return;
        case ContentKind::kXz:
            archive_read_support_filter_xz(a);
            break;
        case ContentKind::kZstd:
            archive_read_support_filter_zstd(a);
            break;
        case ContentKind::kBzip2:
            archive_read_support_filter_bzip2(a);
            break;
        case ContentKind::kLz4:
            archive_read_support_filter_lz4(a);
            break;
        default:
            assert(false && "not a libarchive format");
            return;
    }
    // A compressed stream holds one stream of bytes, whatever it is; what
    // those bytes are is told again above (a tar in an xz, say). Only the
    // "empty" format takes a stream that holds nothing.
    archive_read_support_format_raw(a);
    archive_read_support_format_empty(a);
}

}  // namespace

ArchiveSource::ArchiveSource(ByteSource& encoded, ContentKind kind, DescriptorSource* file)
    : m_encoded(encoded), m_kind(kind) {
    // Direct reading needs a zip or tar over a descriptor whose regular file size is known;
    // otherwise m_file stays null and ReadEncoded is used.
    if (file == nullptr || (kind != ContentKind::kZip && kind != ContentKind::kTar)) return;
    if (const std::optional<std::uint64_t> size = file->RegularFileSize()) {
        m_file = file;
        m_fileSize = *size;
    }
}

ArchiveSource::~ArchiveSource() {
    if (m_archive != nullptr) archive_read_free(m_archive);
}

long ArchiveSource::ReadEncoded(struct archive* archive, void* self, const void** buffer) {
    auto& source = *static_cast<ArchiveSource*>(self);
    source.m_encodedPiece.clear();
    try {
        // Loops past empty pieces, since returning 0 tells libarchive the input has ended; 0 is
        // returned only once the source below reports its end.
        while (source.m_encodedPiece.empty() && source.m_encoded.Read(source.m_encodedPiece)) {
        }
    } catch (...) {
        // No exception may cross libarchive's C code: kept, and thrown again
        // once libarchive has given up.
        source.m_encodedError = std::current_exception();
        archive_set_error(archive, EIO, "read failed");
        return -1;
    }
    *buffer = source.m_encodedPiece.data();
    // libarchive reads from this buffer until its next call, so the piece is kept as a member and
    // cleared only then.
    return static_cast<long>(source.m_encodedPiece.size());
}

long ArchiveSource::ReadFile(struct archive* archive, void* self, const void** buffer) {
    auto& source = *static_cast<ArchiveSource*>(self);
    // Each call reads up to kPieceSize at m_position; during the counting pass m_counted is false,
    // so those reads are not counted as the input's bytes.
    source.m_encodedPiece.resize(kPieceSize);
    try {
        const std::size_t got = source.m_file->ReadAt(
            source.m_position, source.m_encodedPiece.data(), kPieceSize, source.m_counted);
        source.m_position += got;
        *buffer = source.m_encodedPiece.data();
        return static_cast<long>(got);
    } catch (...) {
        source.m_encodedError = std::current_exception();
        archive_set_error(archive, EIO, "read failed");
        return -1;
    }
}

std::int64_t ArchiveSource::SeekFile(struct archive*, void* self, std::int64_t offset, int whence) {
    auto& source = *static_cast<ArchiveSource*>(self);
    const auto size = static_cast<std::int64_t>(source.m_fileSize);
    std::int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<std::int64_t>(source.m_position);
    if (whence == SEEK_END) target += size;
    if (target < 0) return ARCHIVE_FATAL;
    // The target is clamped to the file size: SEEK_END with offset 10 on a 100-byte file gives
    // 110, and 100 is stored. A negative target fails instead.
    source.m_position = static_cast<std::uint64_t>(std::min(target, size));
    return static_cast<std::int64_t>(source.m_position);
}

void ArchiveSource::Fail() {
    // A kept exception from below comes first. After that, ENOMEM becomes bad_alloc and anything
    // else becomes Error, with libarchive's reason in parentheses when it gives one.
    if (m_encodedError) std::rethrow_exception(m_encodedError);
    const char* reason = m_archive != nullptr ? archive_error_string(m_archive) : nullptr;
    if (m_archive != nullptr && archive_errno(m_archive) == ENOMEM) throw std::bad_alloc();
    std::string message(GzipDecoder::kInvalidDataMessage);
    if (reason != nullptr && *reason != '\0') message += std::string(" (") + reason + ")";
    throw Error(message);
}

void ArchiveSource::OpenArchive(bool counted) {
    // Freeing here lets Open call this twice, once for the counting pass and once to read.
    if (m_archive != nullptr) archive_read_free(m_archive);
    m_archive = archive_read_new();
    if (m_archive == nullptr) throw std::bad_alloc();
    Configure(m_archive, m_kind);
    int status;
    if (m_file != nullptr) {
        m_position = 0;
        m_counted = counted;
        archive_read_set_read_callback(m_archive, &ReadFile);
        archive_read_set_seek_callback(m_archive, &SeekFile);
        archive_read_set_callback_data(m_archive, this);
        // archive_read_open takes no seek callback, so the callbacks are set one by one and opened
        // with open1.
        status = archive_read_open1(m_archive);
    } else {
        status = archive_read_open(m_archive, this, nullptr, &ReadEncoded, nullptr);
    }
    if (status != ARCHIVE_OK) Fail();
}

void ArchiveSource::Open() {
    if (m_file != nullptr) {
        // Counted first, so that an archive of several files gives no line.
        OpenArchive(false);
        // Two or more files throw here. With none, the counted reopen below throws "no files".
        if (NextFile()) RefuseFurtherFiles();
    }
    OpenArchive(true);
    if (NextFile()) return;
    // A compressed stream of nothing is an empty text; an archive of no
    // file has none to give.
    if (m_kind == ContentKind::kZip || m_kind == ContentKind::kTar)
        throw Error("The archive holds no files");
    // An empty compressed stream makes Read return false at once.
    m_ended = true;
}

bool ArchiveSource::NextFile() {
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(m_archive, &entry);
        if (status == ARCHIVE_EOF) return false;
        // Warnings pass; only worse statuses fail.
        if (status < ARCHIVE_WARN) Fail();
        if (!IsListFile(entry)) continue;
        if (archive_entry_is_encrypted(entry)) throw Error("Encrypted archives are not read");
        return true;
    }
}

void ArchiveSource::RefuseFurtherFiles() {
    // Starts at 1 for the file already read, so two further entries give "3 files".
    std::uint64_t files = 1;
    while (NextFile()) ++files;
    if (files > 1) {
        throw Error("The archive holds " + std::to_string(files) +
                    " files; only an archive of one file is read");
    }
}

bool ArchiveSource::Read(std::string& out) {
    if (m_ended) return false;
    if (!m_opened) {
        m_opened = true;
        Open();
        if (m_ended) return false;
    }
    const std::size_t start = out.size();
    out.resize(start + kPieceSize);
    const la_ssize_t got = archive_read_data(m_archive, out.data() + start, kPieceSize);
    // out is grown by a piece and then cut back to what was read, so a failed read adds nothing.
    out.resize(start + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got < 0) Fail();
    if (got > 0) return true;
    // A streaming archive meets its next entry only here, so a second file is refused before the
    // end is reported.
    RefuseFurtherFiles();
    m_ended = true;
    return false;
}

}  // namespace corvantis
