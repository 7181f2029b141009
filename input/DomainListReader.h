#pragma once
// Reads a domain list from a file descriptor in large blocks and hands it on
// as chunks of whole lines, so that each chunk can be classified on its own.
//
// Input that starts with the gzip magic bytes is decompressed as it is read
// (members one after another included). A zone reader turns a DNS zone
// master file into its delegations' names, one a line, as it streams
// (ZoneDomainExtractor.h). Both stages run on the reader's thread, in front
// of the line cutting.
//
// A chunk ends just after a line end (CR or LF), except the last one, which
// ends where the list ends. A CR LF pair that a chunk boundary splits stays
// one line end: the LF opening the next chunk is dropped. The first NUL ends
// the list; nothing after it is used (compressed input is still decoded to
// its end, so that a damaged stream fails however its text goes on). A line
// longer than a block grows its chunk until the line ends, so lines of any
// length arrive whole.
//
// Memory: one block, what the gzip decoder makes of it (at most 1 MiB at a
// time), the zone reader's unfinished line, and the unfinished line carried
// to the next chunk.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/ChunkPipeline.h"
#include "input/GzipDecoder.h"
#include "input/ZoneDomainExtractor.h"

namespace corvantis {

enum class InputFormat {
    DomainList,  // one domain a line
    Zone,        // a DNS zone master file
};

class DomainListReader final : public ChunkSource {
public:
    // 256 KiB is large enough to make the cost of a read call vanish and
    // small enough (some 13,000 domains) to spread work evenly over threads.
    static constexpr std::size_t kDefaultBlockSize = std::size_t{256} << 10;

    // `name` names the input in error messages. Does not own fd.
    DomainListReader(int fd, std::filesystem::path name, std::size_t blockSize = kDefaultBlockSize,
                     InputFormat format = InputFormat::DomainList);
    ~DomainListReader() override;

    // Replaces chunk with the next chunk; false at the end of the list.
    // Throws FileError when reading fails, when compressed input is corrupt
    // or cut short ("Invalid compressed data"), or when a zone has no origin.
    bool NextChunk(std::string& chunk) override;

    // Makes reads wait for either the input or cancelFd to become readable,
    // and end the list as soon as cancelFd is: a reader thread blocked on a
    // pipe or a terminal can then be stopped.
    void SetCancelDescriptor(int cancelFd) override { m_cancelFd = cancelFd; }

    // Bytes taken from the descriptor so far (compressed bytes for gzip).
    std::uint64_t BytesRead() const override { return m_bytesRead; }

    // Zone entries skipped as malformed so far (InputFormat::Zone).
    std::uint64_t ZoneLinesSkipped() const;

private:
    // Waits as SetCancelDescriptor describes; false when cancelled.
    bool WaitForInput();
    // Appends the next block from the descriptor to target; false at its
    // end or when cancelled.
    bool ReadBlock(std::string& target);
    // Appends the next piece of list text to out (possibly nothing); false
    // once all of it has been handed out.
    bool ProduceText(std::string& out);
    // Passes decoded input bytes on, through the zone reader when there is one.
    void PassOn(std::string_view text, std::string& out);
    // PassOn of m_decoded, which is then emptied.
    void PassOnDecoded(std::string& out);

    int m_fd;
    int m_cancelFd = -1;
    std::filesystem::path m_name;
    std::size_t m_blockSize;
    std::string m_block;    // the last block read, where it is not read into the text
    std::string m_decoded;  // what the gzip decoder made of it
    std::unique_ptr<GzipDecoder> m_gzip;
    std::unique_ptr<ZoneDomainExtractor> m_zone;
    bool m_formatKnown = false;  // whether the input is gzip has been decided
    std::string m_carry;         // the unfinished last line of the previous chunk
    std::uint64_t m_bytesRead = 0;
    bool m_inputEnded = false;  // the descriptor is at its end
    bool m_textEnded = false;   // ProduceText has handed out everything
    bool m_ended = false;       // the list has ended (text end or NUL)
    bool m_lastChunkEndedInCr = false;
};

}  // namespace corvantis
