#pragma once
// A registry zone read on several threads, with the result of reading
// it on one.
//
// The reader (ZoneStream) reads the zone's head in order, handing on the
// names it finds, until the zone may be cut (ZoneDomainExtractor::
// MayReadInChunks: an origin, the names sorted so far, no entry open). From
// there it cuts the raw text into chunks, each just before a line that
// starts with an owner, and hands them on as ZoneChunkNotes. A worker reads
// each chunk with an extractor of its own (Extract), guessing that the
// chunk starts from the zone's current origins with no owner yet. The
// consumer, taking the chunks in order, keeps a worker's names when the
// guess held and the names stayed sorted (Settle); otherwise it feeds that
// chunk to the zone's own extractor there and then, which is exact whatever
// the text holds.
//
// So the result is the one-thread result for any text; what a zone gains
// depends on it: a registry's (one record a line, one $ORIGIN, sorted)
// settles every chunk; after a change of origin a few chunks are read in
// order on the consumer's thread, then the workers guess from the new one;
// a zone whose names go out of order goes back to its reader once the
// chunks in flight are settled, and is read in order from there on, as it
// would be without chunks.
//
// Memory: the chunks between reader and consumer, and an extractor a chunk
// with the chunk's names while the zone still keeps its own (ZoneRepeats).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/ChunkPipeline.h"
#include "input/ByteSource.h"
#include "input/ZoneDomainExtractor.h"

namespace corvantis {

// How a zone file is read.
struct ZoneChunking {
    // Cut the zone into chunks for workers wherever it allows.
    bool ForWorkers = false;
    // See ZoneRepeats (tests give fewer, to cut small zones).
    std::size_t RememberedWhileSorted = ZoneRepeats::kRememberedWhileSorted;
};

// One zone file's reading in order, shared by its reader, its chunks and
// their consumer.
class ZoneFile {
public:
    // Throws Error when origin is no valid name (ZoneDomainExtractor).
    ZoneFile(std::filesystem::path name, std::string_view origin,
             std::size_t rememberedWhileSorted);

    const std::filesystem::path& Name() const { return m_name; }
    // The zone's extractor: the reader's until it cuts chunks, then the
    // consumer's.
    // REQUIRES: not End().
    ZoneDomainExtractor& InOrder() { return *m_inOrder; }
    ZoneReport Report() const { return m_inOrder ? m_inOrder->Report() : m_endReport; }
    // The zone has been read to its end: only its report is kept. Its
    // extractor's memory goes, and nothing new is allocated in its place:
    // a job of a thousand zones keeps a thousand of these, and small
    // allocations left among the freed buffers of each would keep the heap
    // from reusing them.
    void End();

    // Makes chunks start from zone's origins from now on (any thread).
    void SetChunkStart(const ZoneDomainExtractor& zone);
    // An extractor for a chunk after linesBefore lines (any thread).
    ZoneDomainExtractor ChunkExtractor(std::uint64_t linesBefore) const;
    // Whether the chunks are all read in order from now on, so that workers
    // need not read them (any thread).
    bool InOrderOnly() const { return m_inOrderOnly.load(std::memory_order_relaxed); }
    void SetInOrderOnly() { m_inOrderOnly.store(true, std::memory_order_relaxed); }

    // The consumer has settled one more chunk.
    void ChunkSettled();
    // The reader: waits until `cut` chunks have been settled, so that the
    // zone's extractor is its own again; false when cancelFd (-1: none)
    // became readable first.
    bool WaitUntilSettled(std::uint64_t cut, int cancelFd);

private:
    std::filesystem::path m_name;
    std::optional<ZoneDomainExtractor> m_inOrder;
    ZoneReport m_endReport;
    mutable std::mutex m_startMutex;
    std::shared_ptr<const ZoneDomainExtractor> m_chunkStart;
    bool m_chunksKeepNames = true;
    std::atomic<bool> m_inOrderOnly{false};
    std::mutex m_settledMutex;
    std::condition_variable m_settledChanged;
    std::uint64_t m_settled = 0;
};

class ZoneChunkNote final : public ChunkNote {
public:
    ZoneChunkNote(std::shared_ptr<ZoneFile> file, std::string text, std::uint64_t linesBefore,
                  bool startsAtOwner, bool last);

    // On a worker: the delegations of the chunk, appended to names, as read
    // from the state guessed; nothing when the chunk does not start with an
    // owner or the zone is read in order only. Throws what the extractor
    // throws.
    void Extract(std::string& names);
    // On the consumer, for every chunk of the zone in order: whether the
    // names Extract gave are the zone's; when not, names is replaced by the
    // chunk's names read in order. Throws FileError named after the zone.
    bool Settle(std::string& names);

    std::string_view Text() const { return m_text; }
    std::size_t TextSize() const override { return m_text.size(); }

private:
    std::shared_ptr<ZoneFile> m_file;
    std::string m_text;
    std::uint64_t m_linesBefore;
    bool m_startsAtOwner;
    bool m_last;
    std::optional<ZoneDomainExtractor> m_chunk;  // once Extract has read it all
};

// A zone's text read through its ZoneFile: names (Read, a ByteSource of
// name lines) until the zone may be cut, then, once Read has returned false,
// chunks of raw text (NextChunk) up to the end. Without ForWorkers, only
// names.
class ZoneStream final : public ByteSource {
public:
    // chunkSize: the least text a chunk holds (but the last); a chunk holds
    // more to reach a line that starts with an owner, up to 16 times that.
    ZoneStream(ByteSource& text, std::shared_ptr<ZoneFile> file, bool forWorkers,
               std::size_t chunkSize);

    bool Read(std::string& names) override;
    // The next chunk; null at the end, or when chunks were not cut. Throws
    // what reading the text throws, once the text read before the failure
    // has gone on as names or a chunk, as reading in order would give it.
    //
    // Once the zone is read in order only (its names went out of order),
    // this waits for every chunk cut to be settled, then returns null with
    // namesAgain set: the rest comes from Read, as names found in order.
    std::shared_ptr<ZoneChunkNote> NextChunk(bool& namesAgain);
    // Makes the wait above end as soon as cancelFd is readable (-1: never).
    void SetCancelDescriptor(int cancelFd) { m_cancelFd = cancelFd; }

    // The memory of the text read, emptied, for the next zone's stream
    // (GiveBuffer): the pieces read into it then swap it back to the
    // decoder, and a row of a thousand zones makes no fresh buffers each.
    std::string TakeBuffer();
    // REQUIRES: nothing read yet.
    void GiveBuffer(std::string buffer);

private:
    enum class Phase { kNames, kChunks, kEnded };

    // Lines fed one at a time while the zone has no origin: a zone's head
    // takes a few, a zone that gives none for long no more than this.
    static constexpr std::uint64_t kHeadLinesFedAlone = 1000;

    // Reads on into m_pending; false at the end of the text. On failure
    // m_pending is as it was.
    bool ReadMore();
    // Reads on until m_pending holds a chunk; where it ends.
    std::size_t ReadToCut(bool& atOwner);

    ByteSource& m_text;
    std::shared_ptr<ZoneFile> m_file;
    const bool m_forWorkers;
    const std::size_t m_chunkSize;
    Phase m_phase = Phase::kNames;
    std::string m_block;
    // While looking for the first cut: no cut in m_block before this, but
    // maybe just after the LF there.
    std::size_t m_blockSearched = 0;
    std::string m_pending;  // text not yet in a chunk
    bool m_textEnded = false;
    std::uint64_t m_linesBefore = 0;  // lines before m_pending
    bool m_pendingStartsAtOwner = false;
    std::uint64_t m_cut = 0;  // chunks handed out
    std::uint64_t m_headLinesFed = 0;
    int m_cancelFd = -1;
    // A failure to read, raised once what was read before it has gone on.
    std::exception_ptr m_failure;
};

}  // namespace corvantis
