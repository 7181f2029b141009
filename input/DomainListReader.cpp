#include "input/DomainListReader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Errors.h"
#include "base/FileText.h"
#include "input/ZoneDomainExtractor.h"

namespace corvantis {
namespace {

// Index just after the last CR or LF in text[from, end), or npos.
std::size_t AfterLastLineEnd(const std::string& text, std::size_t from) {
    for (std::size_t i = text.size(); i > from; --i) {
        const char c = text[i - 1];
        if (c == '\n' || c == '\r') return i;
    }
    return std::string::npos;
}

}  // namespace

std::uint64_t CountLineEnds(std::string_view text) {
    // An LF, or a CR that no LF follows.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::uint64_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step, and the sixteen after the first for the LF that
    // may follow each CR: each line end adds one to its byte's counter, and
    // the counters are summed before any can pass 255.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (i + 17 <= n) {
        __m128i counters = _mm_setzero_si128();
        for (int step = 0; step < 255 && i + 17 <= n; ++step, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i lfs = _mm_cmpeq_epi8(bytes, lf);
            const __m128i lonelyCrs =
                _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr));
            counters = _mm_sub_epi8(counters, _mm_or_si128(lfs, lonelyCrs));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i + 1 < n; ++i)
        count += static_cast<unsigned>(p[i] == '\n') +
                 static_cast<unsigned>(p[i] == '\r' && p[i + 1] != '\n');
    if (i < n) count += static_cast<unsigned>(p[i] == '\n' || p[i] == '\r');
    return count;
}

DomainListReader::DomainListReader(int fd, std::filesystem::path name, std::size_t blockSize,
                                   InputFormat format, std::string_view zoneOrigin,
                                   ZoneChunking zoneChunking)
    : m_input(fd, std::move(name), blockSize), m_text(&m_input) {
    if (format == InputFormat::Zone) {
        m_zoneFile = std::make_shared<ZoneFile>(m_input.Name(), zoneOrigin,
                                                zoneChunking.RememberedWhileSorted);
        m_zone =
            std::make_unique<ZoneStream>(m_input, m_zoneFile, zoneChunking.ForWorkers, blockSize);
        m_text = m_zone.get();
    } else {
        m_linesToSniff = kZoneSniffLines;
    }
}

DomainListReader::~DomainListReader() = default;

std::uint64_t DomainListReader::ZoneLinesSkipped() const {
    return m_zoneFile ? m_zoneFile->Report().LinesSkipped : 0;
}

ZoneReport DomainListReader::ZoneReportSoFar() const {
    return m_zoneFile ? m_zoneFile->Report() : ZoneReport{};
}

void DomainListReader::SniffForZone(std::string_view chunk) {
    std::uint64_t line = m_firstLineOfLastChunk;
    while (m_linesToSniff > 0 && !chunk.empty()) {
        const std::size_t end = std::min(chunk.find_first_of("\r\n"), chunk.size());
        if (LooksLikeZoneRecord(chunk.substr(0, end))) {
            m_zoneRecordLine = line;
            m_linesToSniff = 0;
            return;
        }
        --m_linesToSniff;
        // CR LF is one line end.
        std::size_t next = end + (end < chunk.size() ? 1 : 0);
        if (end < chunk.size() && chunk[end] == '\r' && next < chunk.size() && chunk[next] == '\n')
            ++next;
        chunk.remove_prefix(next);
        ++line;
    }
}

void DomainListReader::EndAtNul(std::string& chunk, std::size_t nul) {
    m_state = State::kEnded;
    NulStop stop;
    stop.Line = m_lineEnds + CountLineEnds(std::string_view(chunk).substr(0, nul)) + 1;
    std::uint64_t notRead = chunk.size() - nul;
    chunk.resize(nul);
    if (m_input.IsDecoded()) {
        // Decoded to its end all the same, its text dropped: a corrupt or cut
        // stream can decode to a NUL long before the member's CRC and
        // length tell.
        std::string rest;
        while (ReadText(rest)) {
            notRead += rest.size();
            rest.clear();
        }
        stop.BytesNotRead = notRead;
    } else if (const std::optional<std::uint64_t> unread = m_input.UnreadBytes()) {
        stop.BytesNotRead = notRead + *unread;
    }
    m_nulStop = stop;
}

bool DomainListReader::ReadText(std::string& out) {
    try {
        return m_text->Read(out);
    } catch (const FileError&) {
        throw;
    } catch (const Error& error) {
        // A zone without origin: about this input.
        throw FileError(error.what(), 0, m_input.Name());
    }
}

bool DomainListReader::NextChunk(std::string& chunk) {
    m_note.reset();
    const std::uint64_t firstLine = m_lineEnds + 1;
    if (!CutChunk(chunk)) {
        // The names read in order have ended: the rest of a zone may follow
        // in chunks of its text.
        if (!m_zone) return false;
        bool namesAgain = false;
        m_note = m_zone->NextChunk(namesAgain);
        chunk.clear();
        if (m_note) return true;
        if (!namesAgain) return false;
        // The rest of the zone is read in order again (and never cut
        // again: its names are out of order for good).
        m_state = State::kReading;
        return NextChunk(chunk);
    }
    m_firstLineOfLastChunk = firstLine;
    if (m_linesToSniff > 0) SniffForZone(chunk);
    return true;
}

bool DomainListReader::CutChunk(std::string& chunk) {
    chunk.clear();
    chunk.swap(m_carry);
    while (m_state == State::kReading) {
        const std::size_t start = chunk.size();
        if (!ReadText(chunk)) {
            m_state = State::kEnded;
            break;
        }
        if (chunk.size() == start) continue;

        if (m_lastChunkEndedInCr) {
            // Only the very first byte after such a chunk can complete its pair.
            m_lastChunkEndedInCr = false;
            if (chunk[start] == '\n') chunk.erase(start, 1);
        }
        if (const void* nul = std::memchr(chunk.data() + start, '\0', chunk.size() - start)) {
            EndAtNul(chunk, static_cast<std::size_t>(static_cast<const char*>(nul) - chunk.data()));
            break;
        }
        // The carried part holds no line end, so only the new bytes are searched.
        const std::size_t cut = AfterLastLineEnd(chunk, start);
        if (cut == std::string::npos) continue;
        m_carry.assign(chunk, cut);
        chunk.resize(cut);
        // Only a CR that was the last byte produced can pair with the next
        // piece's first byte; one followed by carried bytes has had its chance.
        m_lastChunkEndedInCr = m_carry.empty() && chunk.back() == '\r';
        m_lineEnds += CountLineEnds(chunk);
        return true;
    }
    m_lineEnds += CountLineEnds(chunk);
    return !chunk.empty();
}

}  // namespace corvantis
