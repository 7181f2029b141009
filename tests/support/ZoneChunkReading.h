#pragma once
// A zone read as the batch tool reads it with workers (input/ZoneChunks.h):
// its text in pieces, the names found in order until it may be cut, then
// chunks, each extracted as a worker would and settled in order. The
// workers' order is any: `order` picks which chunk not yet extracted goes
// next, and every chunk extracted is settled as soon as those before it are,
// as a consumer would. The result must equal ExtractZone's
// (ZoneExtraction.h) for any text, pieces, chunk size and order.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ChunkPipeline.h"
#include "base/Errors.h"
#include "input/ByteSource.h"
#include "input/ZoneChunks.h"
#include "tests/support/ZoneExtraction.h"

namespace corvantis::test {

// A text handed out in pieces of pieceSize bytes; with failAt, reading
// fails there (as damaged compressed data does) instead of ending.
class PiecesSource final : public ByteSource {
public:
    PiecesSource(std::string_view text, std::size_t pieceSize,
                 std::optional<std::size_t> failAt = std::nullopt)
        : m_text(failAt ? text.substr(0, *failAt) : text),
          m_pieceSize(pieceSize == 0 ? 1 : pieceSize),
          m_fails(failAt.has_value()) {}
    bool Read(std::string& out) override {
        if (m_at >= m_text.size() && m_fails) throw Error("Invalid compressed data");
        if (m_at >= m_text.size()) return false;
        out.append(m_text.substr(m_at, m_pieceSize));
        m_at += m_pieceSize;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pieceSize;
    std::size_t m_at = 0;
    bool m_fails;
};

struct ChunkedZoneExtraction {
    ZoneExtraction Result;
    std::size_t Chunks = 0;         // cut for workers
    std::size_t Settled = 0;        // whose worker's names stood
    bool NamesAfterChunks = false;  // the reader read on in order after cutting
};

struct ZoneChunkReading {
    std::size_t PieceSize = 7;
    std::size_t ChunkSize = 64;
    std::size_t RememberedWhileSorted = 4;
    std::string_view Origin;
    std::optional<std::size_t> FailAt;  // see PiecesSource
    // Given how many chunks wait for a worker, which of them goes next
    // (taken modulo that count); by default the oldest.
    std::function<std::size_t(std::size_t waiting)> Order;
};

// The zone's file, as a reader makes it; null, with its error in result,
// when the origin given is no name.
inline std::shared_ptr<ZoneFile> MakeZoneFile(const ZoneChunkReading& how, ZoneExtraction& result) {
    try {
        return std::make_shared<ZoneFile>("zone", how.Origin, how.RememberedWhileSorted);
    } catch (const Error& e) {
        result.Error = e.what();
        return nullptr;
    }
}

// A chunk read as a worker reads it: a worker's failure only makes the
// chunk be read in order.
inline void ExtractAsWorker(ZoneChunkNote& note, std::string& names) {
    try {
        note.Extract(names);
    } catch (const Error&) {
    }
}

// A chunk settled in its turn, its names added to the result.
inline void SettleInTurn(ZoneChunkNote& note, std::string& names, ChunkedZoneExtraction& chunked) {
    if (note.Settle(names)) ++chunked.Settled;
    chunked.Result.Out += names;
}

// The zone read by one thread from the same pieces (ZoneStream without
// chunks), up to its end or its failure.
inline ZoneExtraction ReadZoneInOrder(std::string_view zone, const ZoneChunkReading& how) {
    ZoneExtraction result;
    const std::shared_ptr<ZoneFile> file = MakeZoneFile(how, result);
    if (!file) return result;
    try {
        PiecesSource text(zone, how.PieceSize, how.FailAt);
        ZoneStream stream(text, file, false, how.ChunkSize);
        while (stream.Read(result.Out)) {
        }
    } catch (const Error& e) {
        result.Error = e.what();
    }
    result.Report = file->Report();
    return result;
}

inline ChunkedZoneExtraction ExtractZoneInChunks(std::string_view zone,
                                                 const ZoneChunkReading& how) {
    ChunkedZoneExtraction chunked;
    ZoneExtraction& result = chunked.Result;
    const std::shared_ptr<ZoneFile> file = MakeZoneFile(how, result);
    if (!file) return chunked;
    // As a pipeline does: what was read before a failure is worked and
    // consumed in order, then the failure ends the job.
    std::vector<std::shared_ptr<ZoneChunkNote>> notes;
    try {
        PiecesSource text(zone, how.PieceSize, how.FailAt);
        ZoneStream stream(text, file, true, how.ChunkSize);
        while (stream.Read(result.Out)) {
        }
        bool namesAgain = false;
        // All cut before any is settled: the zone never goes back to the
        // reader (ExtractZoneOnThreads shows that).
        while (std::shared_ptr<ZoneChunkNote> note = stream.NextChunk(namesAgain))
            notes.push_back(note);
    } catch (const Error& e) {
        result.Error = e.what();
    }
    chunked.Chunks = notes.size();
    try {
        std::vector<std::string> names(notes.size());
        std::vector<bool> extracted(notes.size());
        std::vector<std::size_t> waiting(notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) waiting[i] = i;
        std::size_t settled = 0;
        while (settled < notes.size()) {
            const std::size_t pick = how.Order ? how.Order(waiting.size()) % waiting.size() : 0;
            const std::size_t chunk = waiting[pick];
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(pick));
            ExtractAsWorker(*notes[chunk], names[chunk]);
            extracted[chunk] = true;
            for (; settled < notes.size() && extracted[settled]; ++settled)
                SettleInTurn(*notes[settled], names[settled], chunked);
        }
    } catch (const Error& e) {
        result.Error = e.what();
    }
    result.Report = file->Report();
    return chunked;
}

// As ExtractZoneInChunks, the reader on a thread of its own with up to
// `window` chunks between it and the consumer, who reads each chunk as a
// worker would and settles it: as the batch tool runs, so that a zone that
// goes back to being read in order (ZoneStream::NextChunk) does so while
// chunks are in flight.
inline ChunkedZoneExtraction ExtractZoneOnThreads(std::string_view zone,
                                                  const ZoneChunkReading& how, std::size_t window) {
    ChunkedZoneExtraction chunked;
    ZoneExtraction& result = chunked.Result;
    const std::shared_ptr<ZoneFile> file = MakeZoneFile(how, result);
    if (!file) return chunked;
    struct Item {
        std::string names;
        std::shared_ptr<ZoneChunkNote> note;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;
    std::size_t notesQueued = 0;
    bool ended = false;
    bool stopping = false;
    std::string readError;
    CancelPipe cancel;

    std::thread reader([&] {
        PiecesSource text(zone, how.PieceSize, how.FailAt);
        ZoneStream stream(text, file, true, how.ChunkSize);
        stream.SetCancelDescriptor(cancel.ReadEnd());
        const auto push = [&](Item item) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || !item.note || notesQueued < window; });
            if (item.note) ++notesQueued;
            items.push_back(std::move(item));
            changed.notify_all();
        };
        try {
            for (;;) {
                std::string names;
                if (stream.Read(names)) {
                    push({std::move(names), nullptr});
                    continue;
                }
                bool namesAgain = false;
                if (std::shared_ptr<ZoneChunkNote> note = stream.NextChunk(namesAgain)) {
                    push({{}, std::move(note)});
                } else if (!namesAgain) {
                    break;
                }
            }
        } catch (const Error& e) {
            const std::lock_guard lock(mutex);
            readError = e.what();
        }
        const std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    });

    try {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !items.empty() || ended; });
                if (items.empty()) break;
                item = std::move(items.front());
                items.pop_front();
                if (item.note) --notesQueued;
                changed.notify_all();
            }
            if (!item.note) {
                if (chunked.Chunks > 0 && !item.names.empty()) chunked.NamesAfterChunks = true;
                result.Out += item.names;
                continue;
            }
            ++chunked.Chunks;
            std::string names;
            ExtractAsWorker(*item.note, names);
            SettleInTurn(*item.note, names, chunked);
        }
    } catch (const Error& e) {
        result.Error = e.what();
    }
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    cancel.Signal();
    reader.join();
    if (result.Error.empty()) result.Error = readError;
    result.Report = file->Report();
    return chunked;
}

}  // namespace corvantis::test
