/*
 * Writes sorted lines into numbered files in a locked spill folder, made at the first spill, and
 * reads them back for merging. WriteSpillFile streams a sorted index through a PositionedWriter.
 * It keeps the words-column mark and records a key sample, with the line's start offset, every
 * kSampleStride lines. SpillCursor walks a byte range of such a file with pread and makes each
 * line's key again so the merge can compare lines. FilesLeftToOpen and OpenSpillFiles limit and
 * hold the descriptors that a merge needs.
 */
#include "output/SpillFiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/FdIo.h"
#include "output/FolderLock.h"
#include "output/LineArena.h"
#include "output/SortedLists.h"
#include "output/TemporaryFiles.h"

namespace corvantis {
namespace {

constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

}  // namespace

SpillFolder::~SpillFolder() {
    // Only a folder that was made is removed, and the spill files inside it go with it.
    if (Made()) TemporaryFiles::Remove(m_path);
}

FileDescriptor SpillFolder::NewFile(SpillFile& file) {
    if (!Made()) {
        // CreateFolder fills in the six X's of pattern, so every spill folder name is the prefix
        // followed by exactly six characters.
        std::string pattern = m_parent / (std::string(kSpillFolderPrefix) + "XXXXXX");
        if (!TemporaryFiles::CreateFolder(pattern)) ThrowFileError(errno, m_parent);
        m_path = pattern;
        // Held while the invocation lives: a later one tells a stale folder
        // by being able to lock it.
        m_lock = LockFolder(m_path);
        // A folder that cannot be locked is reported as EWOULDBLOCK on its path.
        if (m_lock.Get() < 0) ThrowFileError(EWOULDBLOCK, m_path);
    }
    // Numbers count up from 0 within the folder, and O_EXCL makes open fail rather than reuse a
    // file that already has that name.
    file.path = m_path / ("spill-" + std::to_string(m_nextNumber++));
    FileDescriptor fd(::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0) ThrowFileError(errno, file.path);
    return fd;
}

// ---------------------------------------------------------------------------

PositionedWriter::PositionedWriter(int fd, std::uint64_t offset, const std::filesystem::path& name,
                                   bool startWriteback)
    : m_fd(fd), m_startWriteback(startWriteback), m_offset(offset), m_name(name) {
    // The spare 4096 bytes leave room for the line that takes the buffer past kWriteBufferSize
    // before AddLine flushes it.
    m_buffer.reserve(kWriteBufferSize + 4096);
}

void PositionedWriter::AddLine(std::string_view recordLine, bool keepMark) {
    if (keepMark) {
        m_buffer += recordLine;
    } else {
        AppendOutputLine(m_buffer, recordLine);
    }
    m_buffer += '\n';
    // The buffer is flushed once it reaches 1 MiB, so a writer holds at most that much plus one
    // line.
    if (m_buffer.size() >= kWriteBufferSize) Flush();
}

void PositionedWriter::Flush() {
    WriteAllAt(m_fd, m_buffer, m_offset, m_name);
    // A hint only: an error here shows again in the fsync that follows.
    if (m_startWriteback && !m_buffer.empty())
        ::sync_file_range(m_fd, static_cast<off_t>(m_offset), static_cast<off_t>(m_buffer.size()),
                          SYNC_FILE_RANGE_WRITE);
    // The offset moves on by the bytes just written, so Offset() stays the file position where the
    // next line will land.
    m_offset += m_buffer.size();
    m_buffer.clear();
}

SpillFile WriteSpillFile(std::span<const HeadItem> index, SpillFolder& folder, bool wordsColumn) {
    SpillFile file;
    const FileDescriptor fd = folder.NewFile(file);
    PositionedWriter out(fd.Get(), 0, file.path);
    SortKeyMaker& keys = ThreadKeyMaker();
    for (std::size_t i = 0; i < index.size(); ++i) {
        const std::string_view line = EntryLine(index[i]);
        if (i % kSampleStride == 0) {
            KeyedLine keyed;
            keyed.Make(keys, line, wordsColumn);
            file.samples.push_back({std::move(keyed.key), std::string(line), out.Offset()});
        }
        // The mark is kept so that a reader can cut the key text off at it and make the same key
        // again.
        out.AddLine(line, true);
    }
    out.Flush();
    file.bytes = out.Offset();
    file.lines = index.size();
    return file;
}

// ---------------------------------------------------------------------------

SpillCursor::SpillCursor(const SpillFile& file, int fd, std::uint64_t begin, std::uint64_t end,
                         std::size_t bufferSize, SortKeyMaker& keys, bool wordsColumn)
    : m_file(file),
      m_fd(fd),
      m_next(begin),
      m_end(end),
      m_bufferSize(bufferSize),
      m_keys(keys),
      m_wordsColumn(wordsColumn) {}

bool SpillCursor::Advance() {
    m_lineOffset = m_next;
    // The current offset is recorded first, so once the range is exhausted LineOffset() equals
    // m_end.
    if (m_next >= m_end) return false;
    std::size_t newline;
    while ((newline = m_buffer.find('\n', m_position)) == std::string::npos) Refill();
    const std::string_view line =
        std::string_view(m_buffer).substr(m_position, newline - m_position);
    m_next += newline + 1 - m_position;
    m_position = newline + 1;
    m_keyed.Make(m_keys, line, m_wordsColumn);
    return true;
}

void SpillCursor::Refill() {
    // Bytes already consumed are dropped, so the buffer now starts at file offset m_next.
    m_buffer.erase(0, m_position);
    m_position = 0;
    // The file position of the buffer's end: what is left unread starts there.
    const std::uint64_t from = m_next + m_buffer.size();
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(m_bufferSize, m_buffer.size()), m_end - from));
    // Reaching m_end with no newline found means the range ends in the middle of a line.
    if (want == 0) ThrowFileError(EIO, m_file.path);  // a spill file cut short
    const std::size_t kept = m_buffer.size();
    m_buffer.resize(kept + want);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = RetryOnInterrupt([&] {
            return ::pread(m_fd, m_buffer.data() + kept + got, want - got,
                           static_cast<off_t>(from + got));
        });
        if (n < 0) ThrowFileError(errno, m_file.path);
        // A pread that returns 0 before want bytes are read means the file is shorter than its
        // recorded size.
        if (n == 0) ThrowFileError(EIO, m_file.path);
        got += static_cast<std::size_t>(n);
    }
}

// ---------------------------------------------------------------------------

OpenSpillFiles::OpenSpillFiles(const std::vector<SpillFile>& files) {
    for (const SpillFile& file : files) {
        m_files.emplace_back(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (m_files.back().Get() < 0) ThrowFileError(errno, file.path);
    }
}

std::size_t FilesLeftToOpen() {
    constexpr std::size_t kSpareFiles = 16;
    // With a limit of 1024 and 10 descriptors open, 1024 - 10 - 16 = 998 are left. A missing limit
    // or a larger one is capped at 65536.
    constexpr std::uint64_t kMostFiles = std::uint64_t{1} << 16;
    rlimit limit{};
    std::uint64_t most = kMostFiles;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        most = std::min<std::uint64_t>(most, limit.rlim_cur);
    std::uint64_t open = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        ++open;
    if (error) open = kSpareFiles;  // no /proc: a second margin instead
    const std::uint64_t left = most > open + kSpareFiles ? most - open - kSpareFiles : 0;
    return static_cast<std::size_t>(std::max<std::uint64_t>(left, 2));
}

bool IsSpillFolderName(std::string_view name) {
    // The six characters are the ones NewFile's XXXXXX pattern is filled with.
    return name.starts_with(kSpillFolderPrefix) && name.size() == kSpillFolderPrefix.size() + 6;
}

}  // namespace corvantis
