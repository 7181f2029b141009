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
// A row of files read one after another (InputSequence.h) can share one
// such thread, DecodeAhead below, that goes on from file to file ahead of
// the reader, so that small files cost neither a thread each nor a wait for
// their first piece.
//
// Memory: one block below; per decoder its state and one piece (at most
// 1 MiB for gzip, 256 KiB for libarchive); with the thread, up to
// kQueuedPieces pieces in between (DecodeAhead: kBytesAhead bytes).
//
// Failure: FileError named after the input, for read errors (the system's
// reason), for data that does not decode ("Invalid compressed data"), and
// for refusals. After any exception the input is not to be used again.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input/ByteSource.h"

namespace corvantis {

class DecodeAhead;
struct DecoderStack;
struct AheadInput;

class DecodedInput final : public ByteSource {
public:
    enum class Threading { kCallerOnly, kDecodeAside };

    // Decoders in a row at most: a zip of a tar.gz is three.
    static constexpr int kMaxLayers = 4;
    static constexpr std::size_t kQueuedPieces = 4;

    // Does not own fd; `name` names the input in errors. With kDecodeAside,
    // an input that a DecodeAhead::Lease on this thread lends for fd is
    // decoded there instead.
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

    bool ReadText(std::string& out);

    std::filesystem::path m_name;
    Threading m_threading;
    std::unique_ptr<DecoderStack> m_own;  // the readers, unless lent
    std::shared_ptr<AheadInput> m_lent;   // what a DecodeAhead decodes for us
    DecodeAhead* m_ahead = nullptr;       // its lender
    DecoderStack* m_stack = nullptr;      // m_own, or the lent input's
    std::unique_ptr<DecodeThread> m_thread;
    bool m_decoded = false;
    bool m_readingLent = false;  // lent text that needs no decoding: read here
};

// One decode thread for a row of files read one after another: it opens
// each regular file in turn, tells its format and decodes it, up to
// kFilesAhead files and kBytesAhead bytes of text ahead of the reader, and
// hands each file's text to the DecodedInput that its reader makes for it
// (through a Lease). A file that needs no decoding is only opened and
// sniffed here and read by its reader, as DecodedInput reads text; anything
// not a regular file (standard input, a pipe), or that does not open, is
// left to the reader to open as usual, so its errors come where they would.
//
// The text and its failures are those of DecodedInput: a failure waits for
// its file's turn, after the pieces before it, and names its file.
//
// Memory: kBytesAhead bytes of text at most, a few spare buffers of up to a
// piece each, one file's decoders; up to kFilesAhead files open.
class DecodeAhead {
public:
    // Registry zones come a thousand in a row, many of a few KiB: a lead of
    // a few milliseconds of reading outlasts the thread's wait for a core.
    static constexpr std::size_t kFilesAhead = 64;
    // About DecodedInput's kQueuedPieces pieces of gzip text.
    static constexpr std::size_t kBytesAhead = std::size_t{4} << 20;

    // names: the files, named as in errors; an empty name is never read
    // ahead (standard input). Starts no thread until the first Lease.
    DecodeAhead(std::vector<std::filesystem::path> names, std::size_t blockSize);
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;
    // REQUIRES: the DecodedInputs it lent to are gone.
    ~DecodeAhead();

    // While it lives, the first DecodedInput made on this thread on Fd()
    // takes file `file`'s decoding from here. REQUIRES: files lent in
    // order, each once.
    class Lease {
    public:
        Lease(DecodeAhead& ahead, std::size_t file);
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        // The file, opened here; -1 when it was not: the caller opens it.
        int Fd() const { return m_fd; }

    private:
        int m_fd = -1;
    };

    // For the files opened here from now on and those open now.
    void SetCancelDescriptor(int cancelFd);

private:
    friend class DecodedInput;

    // The lender of the input lent on this thread for fd, which `input` takes.
    static DecodeAhead* TakeLent(int fd, std::shared_ptr<AheadInput>& input);

    // The thread's side.
    void Run();
    // Whether the thread has something to do with a lead of at most `files`
    // files and `bytes` bytes. REQUIRES: m_mutex held (and for WakeIfDue
    // and Finish).
    bool Within(std::size_t files, std::size_t bytes) const;
    // Opens file `file` if it is a regular file; nullptr when it is not read ahead.
    std::shared_ptr<AheadInput> Open(std::size_t file) const;
    // One step on input m_working, with `lock` let go meanwhile: its format
    // told, or one piece decoded.
    void Step(AheadInput& input, std::string& piece, std::unique_lock<std::mutex>& lock);
    // Ends m_working's turn.
    void Finish(AheadInput& input);

    // The reader's side.
    // The next piece of the input's text, as DecodedInput::Read; readHere:
    // the text needs no decoding, the caller reads it from the stack.
    bool Read(AheadInput& input, std::string& out, bool& decoded, bool& readHere);
    // Its DecodedInput is done with the input.
    void Release(AheadInput& input);
    // Wakes the thread once its lead has shrunk to half.
    void WakeIfDue();

    std::vector<std::filesystem::path> m_names;
    std::size_t m_blockSize;
    std::mutex m_mutex;
    std::condition_variable m_forThread;
    std::condition_variable m_forReader;
    std::vector<std::shared_ptr<AheadInput>> m_inputs;  // by file, while opened and not released
    std::size_t m_opened = 0;    // files [0, m_opened) have been opened, or passed over
    std::size_t m_working = 0;   // the file the thread decodes, once opened
    std::size_t m_lentUpTo = 0;  // files [0, m_lentUpTo) have been lent or passed to the reader
    std::size_t m_queuedBytes = 0;
    std::vector<std::string> m_spares;  // buffers the reader is done with
    int m_cancelFd = -1;
    bool m_stopping = false;
    bool m_paused = false;                  // the thread waits for its lead to shrink
    std::shared_ptr<AheadInput> m_lending;  // the input a Lease on some thread lends
    std::thread m_thread;
};

// The whole text of a file, read and decoded as DecodedInput does, on the
// caller's thread. Throws FileError (the open failures of OpenForReading).
std::string ReadDecodedFile(const std::filesystem::path& path);

}  // namespace corvantis
