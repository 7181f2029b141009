#pragma once
// Several domain lists (or zones) read one after another as one source of
// chunks, in the order given: each file through a DomainListReader of its
// own, so that each zone has its own origin and each file its own line
// rules (a file's last line ends with the file; a chunk never spans two
// files). The regular files are opened and decoded one after another on one
// thread, a few files ahead of the reading (DecodeAhead, DecodedInput.h), so
// a job over a thousand files holds a few open at a time; any other file is
// opened when the one before it has ended.
//
// Each file's own facts stay once it is closed: its zone lines skipped,
// where a NUL ended it, and on request where each of its chunks began.
//
// Failure: NextChunk throws FileError naming the file that could not be
// opened or read (see DomainListReader::NextChunk).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ChunkPipeline.h"
#include "base/FileText.h"
#include "input/DomainListReader.h"

namespace corvantis {

// Where a chunk handed out begins, for a consumer that names the input line
// of something it found in the chunk.
struct ChunkStart {
    std::size_t Part = 0;
    std::uint64_t FirstLine = 1;  // in its file
    // The chunk itself, kept only for chunks that reach past the line given
    // to RecordChunkStarts, counted over all files.
    std::string Text;
};

// The line, in the input, of the chunk's item number `index` (from 0), the
// items being the lines of start.Text for which isItem holds; nullopt when
// the text holds fewer (or was not kept).
std::optional<std::uint64_t> LineOfItem(const ChunkStart& start, std::size_t index,
                                        const std::function<bool(std::string_view line)>& isItem);

class InputSequence final : public ChunkSource {
public:
    // An empty path stands for standard input. REQUIRES: files not empty.
    InputSequence(std::vector<std::filesystem::path> files, InputFormat format,
                  std::size_t blockSize = DomainListReader::kDefaultBlockSize);
    ~InputSequence() override;

    // Opens every file once and closes it again, so that a name that cannot
    // be read fails the job before any output. Throws FileError.
    void CheckReadable() const;

    bool NextChunk(std::string& chunk) override;
    std::shared_ptr<ChunkNote> TakeChunkNote() override {
        return m_reader ? m_reader->TakeChunkNote() : nullptr;
    }
    // Bytes taken from all files so far.
    std::uint64_t BytesRead() const override;
    void SetCancelDescriptor(int cancelFd) override;
    // The file that the last chunk came from.
    std::size_t PartIndex() const override { return m_current; }

    // The origin each zone has until it gives its own; empty for none.
    void SetZoneOrigin(std::string origin) { m_zoneOrigin = std::move(origin); }
    // How zones are read (ZoneChunks.h).
    void SetZoneChunking(ZoneChunking chunking) { m_zoneChunking = chunking; }

    std::size_t PartCount() const { return m_files.size(); }
    // The file's name as errors and statistics give it ("standard input").
    std::filesystem::path PartName(std::size_t part) const;
    // What reading file `part` as a zone found: final once every chunk of
    // the file has been handed out and, for zone chunks, settled.
    ZoneReport ZoneReportOf(std::size_t part) const {
        return m_zones[part] ? m_zones[part]->Report() : ZoneReport{};
    }
    // The zone lines and names skipped in all files, final as ZoneReportOf.
    std::uint64_t ZoneLinesSkipped() const;
    std::uint64_t ZoneNamesSkipped() const;
    // For a plain list, the line near its start that reads as a zone record.
    const std::optional<std::uint64_t>& ZoneRecordLine(std::size_t part) const {
        return m_zoneRecordLines[part];
    }
    // Where a NUL ended file `part`, if one did: final as ZoneReportOf.
    const std::optional<NulStop>& EndedAtNul(std::size_t part) const { return m_nulStops[part]; }

    // From now on, remembers where each chunk begins, with its text when its
    // last line, counted over all files, is past keepTextPastLine, until
    // TakeChunkStart takes it. For a consumer that takes every chunk's output
    // in order, as the chunk pipeline gives them; memory: one entry a chunk
    // between reader and consumer.
    void RecordChunkStarts(std::uint64_t keepTextPastLine);
    // The oldest entry not yet taken (a default one when there is none).
    // May be called from another thread than NextChunk.
    ChunkStart TakeChunkStart();

private:
    void RecordChunkStart(const std::string& chunk);

    void OpenCurrent();
    // Closes file m_current, keeping what it counted.
    void CloseCurrent();

    std::vector<std::filesystem::path> m_files;
    InputFormat m_format;
    std::size_t m_blockSize;
    int m_cancelFd = -1;
    std::size_t m_current = 0;  // the file being read, or the last one read
    bool m_ended = false;
    std::unique_ptr<DecodeAhead> m_ahead;  // before the reader it lends to
    FileDescriptor m_file;
    std::unique_ptr<DomainListReader> m_reader;
    std::string m_spareBuffer;        // the last reader's, for the next
    std::uint64_t m_bytesBefore = 0;  // of the files already closed
    std::string m_zoneOrigin;
    ZoneChunking m_zoneChunking;
    std::vector<std::shared_ptr<const ZoneFile>> m_zones;
    std::vector<std::optional<std::uint64_t>> m_zoneRecordLines;
    std::vector<std::optional<NulStop>> m_nulStops;
    std::uint64_t m_lineEndsBefore = 0;               // of the files already closed
    std::optional<std::uint64_t> m_keepTextPastLine;  // set: chunk starts are recorded
    std::mutex m_startsMutex;
    std::deque<ChunkStart> m_starts;
};

}  // namespace corvantis
