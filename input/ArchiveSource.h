#pragma once
// The one file that an archive holds (zip, tar), or the contents of a stream
// compressed with xz, zstd, bzip2 or lz4, read through libarchive as it
// streams.
//
// An archive must hold exactly one file: folders, links and the AppleDouble
// companions that macOS adds under "__MACOSX/" do not count. One of several
// files is refused with a message that says how many it holds. A zip or tar
// that is a regular file is read where it lies (a zip by its central
// directory), and its files are counted before any byte is handed out;
// inside a compressed stream or from a pipe the archive streams, a second
// file is met only after the first file's bytes have been handed out, and
// Read throws then, before it reports the end.
//
// Memory: libarchive's state for the format (a few MB for xz at its highest
// levels), the piece last taken from below and one piece of output (256 KiB).
//
// Failure: Error("The archive holds N files; only an archive of one file is
// read"), Error("The archive holds no files"), Error("Encrypted archives are
// not read"), and for damaged or cut data Error("Invalid compressed data
// (<libarchive's reason>)"). What the source below throws passes unchanged.
// After any exception the source is not to be used again.

#include <cstdint>
#include <exception>
#include <string>

#include "input/ByteSource.h"
#include "input/ContentSniffer.h"

struct archive;

namespace corvantis {

class DescriptorSource;

class ArchiveSource final : public ByteSource {
public:
    // REQUIRES: kind is kZip, kTar, kXz, kZstd, kBzip2 or kLz4. `file`, when
    // given, is the descriptor that `encoded` reads as it is: a zip or tar is
    // then read from it directly if it is a regular file.
    ArchiveSource(ByteSource& encoded, ContentKind kind, DescriptorSource* file = nullptr);
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;
    ~ArchiveSource() override;

    bool Read(std::string& out) override;

private:
    static long ReadEncoded(struct archive* archive, void* self, const void** buffer);
    static long ReadFile(struct archive* archive, void* self, const void** buffer);
    static std::int64_t SeekFile(struct archive* archive, void* self, std::int64_t offset,
                                 int whence);

    // A new libarchive reader over the input; `counted`: its reads count as
    // the input's bytes read.
    void OpenArchive(bool counted);
    void Open();
    // Moves to the next file entry; false at the end of the archive.
    bool NextFile();
    // Counts the files after the one read and refuses the archive if any.
    void RefuseFurtherFiles();
    [[noreturn]] void Fail();

    ByteSource& m_encoded;
    ContentKind m_kind;
    DescriptorSource* m_file = nullptr;  // read where it lies, when set
    std::uint64_t m_fileSize = 0;
    std::uint64_t m_position = 0;  // in m_file
    bool m_counted = false;
    struct archive* m_archive = nullptr;
    std::string m_encodedPiece;  // what libarchive reads from, until it asks again
    std::exception_ptr m_encodedError;
    bool m_opened = false;
    bool m_ended = false;
};

}  // namespace corvantis
