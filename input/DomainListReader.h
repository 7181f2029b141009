#pragma once
// Reads a domain list from a file descriptor and hands it on as chunks of
// whole lines, so that each chunk can be classified on its own.
//
// The list is the text of DecodedInput.h: plain, or decoded from gzip, zip,
// tar, xz, zstd, bzip2, lz4 or UTF-16 as it streams, with the decoders on a
// thread of their own. A zone reader can turn a DNS zone master file into
// its delegations' names, one a line, on the reader's thread
// (ZoneDomainExtractor.h), or, for a sorted zone and when asked, hand
// its text on in chunks for workers to read (ZoneChunks.h): such a chunk is
// empty and its note (TakeChunkNote) a ZoneChunkNote.
//
// A chunk ends just after a line end (CR or LF), except the last one, which
// ends where the list ends. A CR LF pair that a chunk boundary splits stays
// one line end: the LF opening the next chunk is dropped. The first NUL ends
// the list; nothing after it is used, and EndedAtNul() says where it stood
// (decoded input is still decoded to its end, so that a damaged stream fails
// however its text goes on, and the bytes after the NUL are counted). A line
// longer than a block grows its chunk until the line ends, so lines of any
// length arrive whole.
//
// Cost: besides the decoding, one pass over each chunk to count its line
// ends. Memory: one block, the decoders' pieces (DecodedInput.h), the zone
// reader's unfinished line, and the unfinished line carried to the next
// chunk.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/ChunkPipeline.h"
#include "input/DecodedInput.h"
#include "input/ZoneChunks.h"
#include "input/ZoneDomainExtractor.h"

namespace corvantis {

enum class InputFormat {
    DomainList,  // one domain a line
    Zone,        // a DNS zone master file
};

// Where a NUL ended a list.
struct NulStop {
    std::uint64_t Line = 0;  // the line it stood on, from 1
    // The bytes of text from the NUL to the end, itself included (decoded
    // bytes for decoded input); nullopt when the rest was not read to know
    // it (a plain list from a pipe or terminal, which may never end).
    std::optional<std::uint64_t> BytesNotRead;
};

// The number of line ends (CR, LF, or the pair CR LF) in text, a CR at its
// very end counted as one.
std::uint64_t CountLineEnds(std::string_view text);

class DomainListReader final : public ChunkSource {
public:
    // 256 KiB is large enough to make the cost of a read call vanish and
    // small enough (some 13,000 domains) to spread work evenly over threads.
    static constexpr std::size_t kDefaultBlockSize = std::size_t{256} << 10;

    // Lines of a plain list looked at to tell whether it is a zone.
    static constexpr std::uint64_t kZoneSniffLines = 5;

    // `name` names the input in error messages. Does not own fd. zoneOrigin:
    // a zone's origin until it gives its own (ZoneDomainExtractor.h).
    DomainListReader(int fd, std::filesystem::path name, std::size_t blockSize = kDefaultBlockSize,
                     InputFormat format = InputFormat::DomainList, std::string_view zoneOrigin = {},
                     ZoneChunking zoneChunking = {});
    ~DomainListReader() override;

    // Replaces chunk with the next chunk; false at the end of the list.
    // Throws FileError when reading fails, when compressed input is corrupt
    // or cut short ("Invalid compressed data"), when the input is in a format
    // that is not read, or when a zone has no origin.
    bool NextChunk(std::string& chunk) override;
    std::shared_ptr<ChunkNote> TakeChunkNote() override { return std::move(m_note); }

    // Makes reads wait for either the input or cancelFd to become readable,
    // and end the list as soon as cancelFd is: a reader thread blocked on a
    // pipe or a terminal can then be stopped.
    void SetCancelDescriptor(int cancelFd) override {
        m_input.SetCancelDescriptor(cancelFd);
        if (m_zone) m_zone->SetCancelDescriptor(cancelFd);
    }

    // Bytes taken from the descriptor so far (compressed bytes when decoding).
    std::uint64_t BytesRead() const override { return m_input.BytesRead(); }

    const std::filesystem::path& Name() const { return m_input.Name(); }

    // Zone lines skipped as malformed so far (InputFormat::Zone).
    std::uint64_t ZoneLinesSkipped() const;
    // What the zone reading found so far (all zero for a plain list).
    ZoneReport ZoneReportSoFar() const;
    // The zone's reading, which outlives the reader while chunks of it are
    // in flight (null for a plain list).
    const std::shared_ptr<ZoneFile>& Zone() const { return m_zoneFile; }
    // For a plain list, the first of its first kZoneSniffLines lines that
    // reads as a zone record, if one does.
    std::optional<std::uint64_t> ZoneRecordLine() const { return m_zoneRecordLine; }

    // A zone's buffer handed from one reader to the next (ZoneStream's
    // TakeBuffer and GiveBuffer); nothing for a plain list.
    std::string TakeBuffer() { return m_zone ? m_zone->TakeBuffer() : std::string(); }
    // REQUIRES: no chunk taken yet.
    void GiveBuffer(std::string buffer) {
        if (m_zone) m_zone->GiveBuffer(std::move(buffer));
    }

    // Set once a NUL has ended the list.
    const std::optional<NulStop>& EndedAtNul() const { return m_nulStop; }

    // The line the chunk last handed out begins on (from 1), and the line
    // ends handed out so far.
    std::uint64_t FirstLineOfLastChunk() const { return m_firstLineOfLastChunk; }
    std::uint64_t LineEnds() const { return m_lineEnds; }

private:
    enum class State { kReading, kEnded };

    // m_text's Read, its errors named after the input.
    bool ReadText(std::string& out);
    // NextChunk without the note of where the chunk begins.
    bool CutChunk(std::string& chunk);
    // Cuts chunk at the NUL at `nul` and reads what follows it to its end
    // where that is needed to count it.
    void EndAtNul(std::string& chunk, std::size_t nul);
    // Looks at the first lines of a plain list for zone records.
    void SniffForZone(std::string_view chunk);

    DecodedInput m_input;
    std::shared_ptr<ZoneFile> m_zoneFile;
    std::unique_ptr<ZoneStream> m_zone;
    std::shared_ptr<ChunkNote> m_note;  // of the last chunk, until taken
    ByteSource* m_text;                 // m_input, or the zone stage over it
    std::string m_carry;                // the unfinished last line of the previous chunk
    std::uint64_t m_lineEnds = 0;       // in the chunks handed out
    std::optional<NulStop> m_nulStop;
    std::uint64_t m_linesToSniff = 0;
    std::optional<std::uint64_t> m_zoneRecordLine;
    std::uint64_t m_firstLineOfLastChunk = 1;
    State m_state = State::kReading;
    // The last chunk ended in a CR, so an LF opening the next is its pair.
    bool m_lastChunkEndedInCr = false;
};

}  // namespace corvantis
