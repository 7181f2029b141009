#pragma once
// The text of what a user hands in, whatever form it comes in: the one
// reading function behind the batch tool, "Load && Process..." and the
// wordlist loads.
//
// The input is told by its content (ContentSniffer.h), never by its name,
// and decoded as it streams:
// - gzip (members one after another included) by GzipDecoder, on ISA-L
//   where the build has it;
// - zip and tar archives of one file, and xz, zstd, bzip2 and lz4 streams,
//   through libarchive (ArchiveSource.h);
// - UTF-16 with a byte-order mark, converted to UTF-8 (base/TextCodec.h);
// and again for what a decoder gives (a tar inside a gzip, a UTF-16 file in
// a zip), up to kMaxLayers decoders deep. Formats that are not read are
// refused by name ("7-Zip archives are not read"), never read as text.
// Anything else is the text itself, handed on as read.
//
// With Threading::kDecodeAside the decoders run on a thread of their own,
// a few pieces ahead of the caller, so that inflating and whatever the
// caller does with the text (cutting lines, reading a zone) share no core.
// Plain text is read on the caller's thread, straight into its buffer.
//
// Memory: one block below; per decoder its state and one piece (at most
// 1 MiB for gzip, 256 KiB for libarchive); with the thread, up to
// kQueuedPieces pieces in between.
//
// Failure: FileError named after the input, for read errors (the system's
// reason), for data that does not decode ("Invalid compressed data"), and
// for refusals. After any exception the input is not to be used again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/ByteSource.h"

namespace corvantis {

class DescriptorSource;

class DecodedInput final : public ByteSource {
public:
    enum class Threading { kCallerOnly, kDecodeAside };

    // Decoders in a row at most: a zip of a tar.gz is three.
    static constexpr int kMaxLayers = 4;
    static constexpr std::size_t kQueuedPieces = 4;

    // Does not own fd; `name` names the input in errors.
    DecodedInput(int fd, std::filesystem::path name, std::size_t blockSize,
                 Threading threading = Threading::kDecodeAside);
    DecodedInput(const DecodedInput&) = delete;
    DecodedInput& operator=(const DecodedInput&) = delete;
    ~DecodedInput() override;

    // Appends the next piece of text to out (possibly nothing); false once
    // all of it has been handed out. The first call reads until the format is
    // known.
    bool Read(std::string& out) override;

    // Ends the input as soon as cancelFd is readable (-1: never), for a
    // caller stopping a thread that may be blocked on a pipe.
    void SetCancelDescriptor(int cancelFd);
    const std::filesystem::path& Name() const { return m_name; }
    // Bytes taken from the descriptor so far (compressed bytes when decoding).
    std::uint64_t BytesRead() const;
    // Whether a decoder stands between the descriptor and the text (known
    // once Read has been called).
    bool IsDecoded() const { return m_decoded; }
    // For text read as it is from a regular file, the bytes of the file not
    // yet read; nullopt when that is not known without reading them.
    std::optional<std::uint64_t> UnreadBytes() const;

private:
    class DecodeThread;

    // Reads ahead until the format of what `below` gives is known, and stacks
    // its decoder on it; returns the text, or the next layer to look at.
    ByteSource* StackDecoderOn(ByteSource& below, bool& isText);
    void BuildStack();
    bool ReadText(std::string& out);

    std::filesystem::path m_name;
    Threading m_threading;
    std::unique_ptr<DescriptorSource> m_descriptor;
    std::vector<std::unique_ptr<ByteSource>> m_layers;
    ByteSource* m_text = nullptr;  // the top of the stack, once built
    std::unique_ptr<DecodeThread> m_thread;
    bool m_decoded = false;
};

// The whole text of a file, read and decoded as DecodedInput does, on the
// caller's thread. Throws FileError (the open failures of OpenForReading).
std::string ReadDecodedFile(const std::filesystem::path& path);

}  // namespace corvantis
