#include "input/ZoneChunks.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "base/Errors.h"
#include "base/FileText.h"
#include "input/ZoneSyntax.h"

namespace corvantis {
namespace {

// Whether a line starting with c starts with an owner: not blank (the owner
// before again), a comment, a directive, a parenthesis or a quote.
bool StartsWithOwner(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case ';':
        case '$':
        case '(':
        case ')':
        case '"':
            return false;
        default:
            return true;
    }
}

bool EndsOwner(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == '(' || c == '"';
}

// The owner written at the start of the line that starts at `at`; nullopt
// when the text ends inside it.
std::optional<std::string_view> OwnerAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && !EndsOwner(text[end])) ++end;
    if (end == text.size()) return std::nullopt;
    return text.substr(at, end - at);
}

// Where text may be cut: just after a LF that a line with an owner follows,
// written otherwise than the owner of the line before, so that an owner's
// records (and its delegation) rarely fall into two chunks. lineAtStart:
// text starts at the start of a line.
bool CutsAt(std::string_view text, std::size_t at, bool lineAtStart) {
    if (at < 2 || at >= text.size() || text[at - 1] != '\n' || !StartsWithOwner(text[at]))
        return false;
    const void* lf = ::memrchr(text.data(), '\n', at - 1);
    if (!lf && !lineAtStart) return false;
    const std::size_t before =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1 : 0;
    if (before == at - 1 || !StartsWithOwner(text[before])) return false;
    const std::optional<std::string_view> next = OwnerAt(text, at);
    // In any case: the same name in another case continues the owner group.
    return next && !SameName(*next, *OwnerAt(text, before));
}

// Where in text, from `from` on, the last LF is, or its size if none.
std::size_t LastLineEnd(std::string_view text, std::size_t from) {
    const void* lf = ::memrchr(text.data() + from, '\n', text.size() - from);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
}

// The first such place in text from `from` on, where text may start inside
// a line; or npos.
std::size_t FirstCut(std::string_view text, std::size_t from) {
    for (std::size_t at = from;;) {
        const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
        if (!lf) return std::string_view::npos;
        at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
        if (CutsAt(text, at, false)) return at;
    }
}

// The last such place in text, which starts at a line's start, after
// `from`, or npos.
std::size_t LastCut(std::string_view text, std::size_t from) {
    for (std::size_t end = text.size(); end > from;) {
        const void* lf = ::memrchr(text.data() + from, '\n', end - from);
        if (!lf) return std::string_view::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
        if (CutsAt(text, at, true)) return at;
        end = at - 1;
    }
    return std::string_view::npos;
}

}  // namespace

ZoneFile::ZoneFile(std::filesystem::path name, std::string_view origin,
                   std::size_t rememberedWhileSorted)
    : m_name(std::move(name)) {
    m_inOrder.emplace(origin, rememberedWhileSorted);
}

void ZoneFile::End() {
    m_endReport = m_inOrder->Report();
    m_inOrder.reset();
    const std::lock_guard lock(m_startMutex);
    m_chunkStart.reset();
}

void ZoneFile::SetChunkStart(const ZoneDomainExtractor& zone) {
    auto start = std::make_shared<const ZoneDomainExtractor>(zone.ChunkExtractor(0, false));
    const std::lock_guard lock(m_startMutex);
    m_chunkStart = std::move(start);
    m_chunksKeepNames = zone.ChunksKeepNames();
}

void ZoneFile::ChunkSettled() {
    {
        const std::lock_guard lock(m_settledMutex);
        ++m_settled;
    }
    m_settledChanged.notify_all();
}

bool ZoneFile::WaitUntilSettled(std::uint64_t cut, int cancelFd) {
    std::unique_lock lock(m_settledMutex);
    while (m_settled < cut) {
        // The consumer may stop for good (the job failed): the cancel
        // descriptor says so, and a short wait keeps looking at it.
        m_settledChanged.wait_for(lock, std::chrono::milliseconds(10));
        pollfd cancel{cancelFd, POLLIN, 0};
        if (cancelFd >= 0 && ::poll(&cancel, 1, 0) > 0) return false;
    }
    return true;
}

ZoneDomainExtractor ZoneFile::ChunkExtractor(std::uint64_t linesBefore) const {
    std::shared_ptr<const ZoneDomainExtractor> start;
    bool keepNames = true;
    {
        const std::lock_guard lock(m_startMutex);
        start = m_chunkStart;
        keepNames = m_chunksKeepNames;
    }
    return start->ChunkExtractor(linesBefore, keepNames);
}

ZoneChunkNote::ZoneChunkNote(std::shared_ptr<ZoneFile> file, std::string text,
                             std::uint64_t linesBefore, bool startsAtOwner, bool last)
    : m_file(std::move(file)),
      m_text(std::move(text)),
      m_linesBefore(linesBefore),
      m_startsAtOwner(startsAtOwner),
      m_last(last) {}

void ZoneChunkNote::Extract(std::string& names) {
    // A chunk cut where no owner starts continues what the one before left.
    if (!m_startsAtOwner || m_file->InOrderOnly()) return;
    ZoneDomainExtractor chunk = m_file->ChunkExtractor(m_linesBefore);
    chunk.Feed(m_text, names);
    if (m_last) chunk.Finish(names);
    m_chunk.emplace(std::move(chunk));
}

bool ZoneChunkNote::Settle(std::string& names) {
    ZoneDomainExtractor& zone = m_file->InOrder();
    const bool keptNames = zone.ChunksKeepNames();
    if (m_chunk && zone.Adopt(*m_chunk)) {
        if (m_last) {
            m_file->End();
        } else if (keptNames && !zone.ChunksKeepNames()) {
            // The zone has forgotten its names: later chunks need keep none.
            m_file->SetChunkStart(zone);
        }
        m_file->ChunkSettled();
        return true;
    }
    names.clear();
    const std::uint64_t context = zone.Context();
    try {
        zone.Feed(m_text, names);
        if (m_last) zone.Finish(names);
    } catch (const FileError&) {
        throw;
    } catch (const Error& error) {
        throw FileError(error.what(), 0, m_file->Name());
    }
    if (zone.RemembersEveryName()) m_file->SetInOrderOnly();
    if (m_last) {
        m_file->End();
    } else if (zone.Context() != context && zone.MayReadInChunks() && zone.BetweenEntries()) {
        // The origins moved on: later chunks are guessed from the new ones.
        m_file->SetChunkStart(zone);
    }
    m_file->ChunkSettled();
    return false;
}

ZoneStream::ZoneStream(ByteSource& text, std::shared_ptr<ZoneFile> file, bool forWorkers,
                       std::size_t chunkSize)
    : m_text(text),
      m_file(std::move(file)),
      m_forWorkers(forWorkers),
      m_chunkSize(std::max<std::size_t>(chunkSize, 1)) {}

std::string ZoneStream::TakeBuffer() {
    std::string& larger = m_pending.capacity() > m_block.capacity() ? m_pending : m_block;
    larger.clear();
    return std::move(larger);
}

void ZoneStream::GiveBuffer(std::string buffer) {
    buffer.clear();
    m_block = std::move(buffer);
}

bool ZoneStream::Read(std::string& names) {
    if (m_phase != Phase::kNames) return false;
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    ZoneDomainExtractor& zone = m_file->InOrder();
    // While a place to start cutting is looked for, the text read is held
    // back, since it may end before one shows.
    bool looking = m_forWorkers && zone.MayReadInChunks();
    const std::size_t held = m_block.size();
    bool more = false;
    try {
        more = !m_textEnded && m_text.Read(m_block);
    } catch (...) {
        if (held == 0) throw;
        // What was held goes on as one thread would have read it, the
        // failure after it.
        m_failure = std::current_exception();
        m_block.resize(held);
        zone.Feed(m_block, names);
        m_block.clear();
        return true;
    }
    if (!more) {
        zone.Feed(m_block, names);
        m_block.clear();
        zone.Finish(names);
        m_file->End();
        m_phase = Phase::kEnded;
        return true;
    }
    if (m_forWorkers && !looking) {
        // Until the zone has its origin, its head is fed a line at a time,
        // so that cutting can begin right after it: a small zone is often
        // a single piece.
        std::size_t fed = 0;
        while (m_headLinesFed < kHeadLinesFedAlone && !zone.MayReadInChunks() &&
               !zone.RemembersEveryName()) {
            const std::size_t lf = m_block.find('\n', fed);
            if (lf == std::string::npos) break;
            zone.Feed(std::string_view(m_block).substr(fed, lf + 1 - fed), names);
            fed = lf + 1;
            ++m_headLinesFed;
        }
        m_block.erase(0, fed);
        looking = zone.MayReadInChunks();
    }
    if (!looking) {
        zone.Feed(m_block, names);
        m_block.clear();
        return true;
    }
    std::string_view rest = m_block;
    const std::size_t cut = FirstCut(rest, m_blockSearched);
    m_blockSearched = cut == std::string_view::npos ? LastLineEnd(rest, m_blockSearched) : 0;
    if (cut != std::string_view::npos) {
        zone.Feed(rest.substr(0, cut), names);
        rest.remove_prefix(cut);
        if (zone.MayReadInChunks() && zone.BetweenEntries()) {
            m_file->SetChunkStart(zone);
            m_linesBefore = zone.LinesBegun();
            // The rest moves within its buffer, which goes on as m_pending's:
            // no fresh buffer for each zone.
            m_block.erase(0, cut);
            m_pending.swap(m_block);
            m_block.clear();
            m_pendingStartsAtOwner = true;
            m_phase = Phase::kChunks;
            return true;
        }
    } else if (rest.size() < 16 * m_chunkSize) {
        return true;
    }
    zone.Feed(rest, names);
    m_block.clear();
    m_blockSearched = 0;
    return true;
}

bool ZoneStream::ReadMore() {
    if (m_textEnded) return false;
    const std::size_t before = m_pending.size();
    try {
        if (!m_text.Read(m_pending)) m_textEnded = true;
    } catch (...) {
        m_pending.resize(before);
        throw;
    }
    return !m_textEnded;
}

std::size_t ZoneStream::ReadToCut(bool& atOwner) {
    while (m_pending.size() < m_chunkSize && ReadMore()) {
    }
    // No place to cut before `searched`, but maybe just after the LF there:
    // whether it is one shows only once the owner after it is whole. So
    // each byte is looked at about once, however small the pieces.
    for (std::size_t searched = 0; !m_textEnded;) {
        if (const std::size_t cut = LastCut(m_pending, searched); cut != std::string::npos)
            return cut;
        if (m_pending.size() >= 16 * m_chunkSize) {
            // No owner starts a line in all of it (an owner with very many
            // records, or no zone at all): cut anyway; that chunk is read
            // in order.
            atOwner = false;
            const std::size_t lf = m_pending.rfind('\n');
            return lf == std::string::npos ? m_pending.size() : lf + 1;
        }
        searched = LastLineEnd(m_pending, searched);
        ReadMore();
    }
    return m_pending.size();
}

std::shared_ptr<ZoneChunkNote> ZoneStream::NextChunk(bool& namesAgain) {
    namesAgain = false;
    if (m_phase != Phase::kChunks) return nullptr;
    if (m_failure) {
        m_phase = Phase::kEnded;
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    if (m_file->InOrderOnly()) {
        // No chunk can be taken as a worker read it any more: once the
        // chunks in flight are settled, the zone's extractor is the
        // reader's again, and the rest goes to the workers as names.
        if (!m_file->WaitUntilSettled(m_cut, m_cancelFd)) {
            m_phase = Phase::kEnded;
            return nullptr;
        }
        m_block = std::move(m_pending);
        m_pending.clear();
        m_blockSearched = 0;
        m_phase = Phase::kNames;
        namesAgain = true;
        return nullptr;
    }
    bool atOwner = true;
    std::size_t cut = 0;
    try {
        cut = ReadToCut(atOwner);
    } catch (...) {
        // What was read goes on as one thread would have read it, the
        // failure after it.
        if (m_pending.empty()) {
            m_phase = Phase::kEnded;
            throw;
        }
        m_failure = std::current_exception();
        cut = m_pending.size();
    }

    std::string text(m_pending, 0, cut);
    m_pending.erase(0, cut);
    const bool last = m_textEnded && m_pending.empty();
    auto note = std::make_shared<ZoneChunkNote>(m_file, std::move(text), m_linesBefore,
                                                m_pendingStartsAtOwner, last);
    m_linesBefore +=
        static_cast<std::uint64_t>(std::count(note->Text().begin(), note->Text().end(), '\n'));
    m_pendingStartsAtOwner = atOwner;
    ++m_cut;
    if (last) m_phase = Phase::kEnded;
    return note;
}

}  // namespace corvantis
