/*
 * Reads a list of files, an empty path standing for standard input, one after another and hands
 * them on as one stream of chunks, each file through its own DomainListReader. DecodeAhead may
 * already hold a file opened and decoding; otherwise the file is opened here. On closing a file,
 * its byte count, line ends, NUL stop and zone sniff are kept by part, and its zone buffer passes
 * to the next reader. When asked, the start of each chunk is queued so that LineOfItem can later
 * turn an item's index within that chunk into a line number.
 */
#include "input/InputSequence.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace corvantis {

InputSequence::InputSequence(std::vector<std::filesystem::path> files, InputFormat format,
                             std::size_t blockSize)
    : m_files(std::move(files)),
      m_format(format),
      m_blockSize(blockSize),
      m_zones(m_files.size()),
      m_zoneRecordLines(m_files.size()),
      m_nulStops(m_files.size()) {
    // NextChunk and OpenCurrent index m_files from part 0, so an empty list would read out of
    // range.
    assert(!m_files.empty() && "an input sequence needs at least one file");
    m_ahead = std::make_unique<DecodeAhead>(m_files, m_blockSize);
}

InputSequence::~InputSequence() = default;

std::filesystem::path InputSequence::PartName(std::size_t part) const {
    return m_files[part].empty() ? std::filesystem::path("standard input") : m_files[part];
}

void InputSequence::CheckReadable() const {
    for (const std::filesystem::path& file : m_files) {
        // Opens each named file once and drops the descriptor; standard input is skipped.
        if (!file.empty()) OpenForReading(file);
    }
}

void InputSequence::OpenCurrent() {
    const std::filesystem::path& file = m_files[m_current];
    m_ahead->SetCancelDescriptor(m_cancelFd);
    // A regular file comes opened, its format told and its decoding begun.
    const DecodeAhead::Lease lease(*m_ahead, m_current);
    int fd = lease.Fd();
    // A negative fd means the lease has nothing for this part. m_file then keeps the opened
    // descriptor alive, since the reader does not own it.
    if (fd < 0) {
        m_file = file.empty() ? FileDescriptor() : OpenForReading(file);
        fd = file.empty() ? STDIN_FILENO : m_file.Get();
    }
    m_reader = std::make_unique<DomainListReader>(fd, PartName(m_current), m_blockSize, m_format,
                                                  m_zoneOrigin, m_zoneChunking);
    // The reader is new, so no chunk has been taken yet, as GiveBuffer requires.
    m_reader->GiveBuffer(std::move(m_spareBuffer));
    // Kept after the reader goes, so ZoneReportOf can still read the part.
    m_zones[m_current] = m_reader->Zone();
    m_reader->SetCancelDescriptor(m_cancelFd);
}

void InputSequence::CloseCurrent() {
    m_bytesBefore += m_reader->BytesRead();
    m_zoneRecordLines[m_current] = m_reader->ZoneRecordLine();
    m_nulStops[m_current] = m_reader->EndedAtNul();
    // One more for a last line without its end: at most one too many, which
    // only keeps a chunk sooner.
    m_lineEndsBefore += m_reader->LineEnds() + 1;
    // The reader is reset before m_file, because the reader reads from that descriptor.
    m_spareBuffer = m_reader->TakeBuffer();
    m_reader.reset();
    m_file = FileDescriptor();
}

bool InputSequence::NextChunk(std::string& chunk) {
    // A file that yields no chunk is closed at once and the loop moves on to the next one.
    while (!m_ended) {
        if (!m_reader) OpenCurrent();
        if (m_reader->NextChunk(chunk)) {
            if (m_keepTextPastLine) RecordChunkStart(chunk);
            return true;
        }
        CloseCurrent();
        if (m_current + 1 == m_files.size()) {
            m_ended = true;
        } else {
            ++m_current;
        }
    }
    // At the end, chunk is left empty.
    chunk.clear();
    return false;
}

std::uint64_t InputSequence::BytesRead() const {
    return m_bytesBefore + (m_reader ? m_reader->BytesRead() : 0);
}

void InputSequence::SetCancelDescriptor(int cancelFd) {
    m_cancelFd = cancelFd;
    if (m_reader) m_reader->SetCancelDescriptor(cancelFd);
}

void InputSequence::RecordChunkStarts(std::uint64_t keepTextPastLine) {
    m_keepTextPastLine = keepTextPastLine;
}

ChunkStart InputSequence::TakeChunkStart() {
    const std::lock_guard lock(m_startsMutex);
    // With nothing queued, a default ChunkStart is returned.
    if (m_starts.empty()) return {};
    ChunkStart start = std::move(m_starts.front());
    m_starts.pop_front();
    return start;
}

void InputSequence::RecordChunkStart(const std::string& chunk) {
    ChunkStart start;
    start.Part = m_current;
    start.FirstLine = m_reader->FirstLineOfLastChunk();
    // The chunk's last line, ended or not, over all files so far.
    const bool ended = chunk.back() == '\n' || chunk.back() == '\r';
    const std::uint64_t lastLine = m_lineEndsBefore + m_reader->LineEnds() + (ended ? 0 : 1);
    if (lastLine > *m_keepTextPastLine) start.Text = chunk;
    const std::lock_guard lock(m_startsMutex);
    m_starts.push_back(std::move(start));
}

std::optional<std::uint64_t> LineOfItem(const ChunkStart& start, std::size_t index,
                                        const std::function<bool(std::string_view line)>& isItem) {
    std::string_view text = start.Text;
    std::uint64_t line = start.FirstLine;
    while (!text.empty()) {
        // find_first_of returns npos when no line end is left; min turns that into the text's end.
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        // index counts only the lines isItem accepts. With index 1, the second accepted line's
        // number is returned.
        if (isItem(text.substr(0, end)) && index-- == 0) return line;
        // CR LF is one line end.
        std::size_t next = end + (end < text.size() ? 1 : 0);
        // A CR followed by LF is skipped as one line end, so the line count stays right.
        if (end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        text.remove_prefix(next);
        ++line;
    }
    return std::nullopt;
}

std::uint64_t InputSequence::ZoneLinesSkipped() const {
    std::uint64_t total = 0;
    // Sums each part's report, including parts whose reader is gone.
    for (std::size_t part = 0; part < m_zones.size(); ++part)
        total += ZoneReportOf(part).LinesSkipped;
    return total;
}

std::uint64_t InputSequence::ZoneNamesSkipped() const {
    std::uint64_t total = 0;
    for (std::size_t part = 0; part < m_zones.size(); ++part)
        total += ZoneReportOf(part).NamesSkipped;
    return total;
}

}  // namespace corvantis
