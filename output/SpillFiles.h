#pragma once
// Sorted spill files on disk: when the lines to sort pass the memory
// budget, each list's sorted lines go into a spill file of a hidden folder
// (".corvantis-sort.XXXXXX", locked while the invocation lives, so that a
// later one can tell a folder that a killed invocation left), to be merged
// at the end (output/SpillMerge.h). Within output/ only.
//
//   spill file  the lines of one sorted spill of one list, each ended by LF,
//               kWordsColumnMark kept where a words column begins (so the
//               key can be made again from the domain line), with a sample
//               of its key, line and offset every kSampleStride lines
//
// Cost: one write of the lines; the samples are negligible. Reading back
// makes each line's key anew (cheaper than storing keys on disk, which
// would double the files' size).
// Failure: FileError naming the file (a full disk, a file cut short).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileText.h"
#include "classify/RadixSort.h"
#include "output/LineKeys.h"

namespace corvantis {

// Lines between two samples of a spill file: few enough for the samples to
// be negligible, many enough to place key-range boundaries within a short
// scan.
inline constexpr std::size_t kSampleStride = 4096;
inline constexpr std::size_t kMinimumReadBuffer = std::size_t{4} << 10;
inline constexpr std::size_t kMaximumReadBuffer = std::size_t{1} << 20;

struct Sample {
    std::vector<std::uint8_t> key;
    std::string line;
    std::uint64_t offset;  // of the sampled line in its spill file

    KeyedView View() const { return {key.data(), key.size(), line}; }
};

struct SpillFile {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::vector<Sample> samples;  // ascending
};

// The hidden folder of one invocation's spill files, made at the first
// spill and removed with all it holds when this object goes.
class SpillFolder {
public:
    explicit SpillFolder(std::filesystem::path parent) : m_parent(std::move(parent)) {}
    SpillFolder(const SpillFolder&) = delete;
    SpillFolder& operator=(const SpillFolder&) = delete;
    ~SpillFolder();

    bool Made() const { return !m_path.empty(); }
    // A new, empty spill file, open for writing. Throws FileError.
    FileDescriptor NewFile(SpillFile& file);

private:
    std::filesystem::path m_parent;
    std::filesystem::path m_path;  // empty until the first spill
    FileDescriptor m_lock;
    std::size_t m_nextNumber = 0;
};

// A write buffer that flushes at positions of fd, for parts of one file that
// threads write side by side.
class PositionedWriter {
public:
    // startWriteback: each flushed piece is handed to the disk at once
    // (sync_file_range), so that a later fsync finds most of it written.
    PositionedWriter(int fd, std::uint64_t offset, const std::filesystem::path& name,
                     bool startWriteback = false);
    // keepMark: as it stands (into a spill file, or a line without words).
    void AddLine(std::string_view recordLine, bool keepMark);
    void Flush();
    std::uint64_t Offset() const { return m_offset + m_buffer.size(); }

private:
    int m_fd;
    bool m_startWriteback;
    std::uint64_t m_offset;
    const std::filesystem::path& m_name;
    std::string m_buffer;
};

// Writes the lines of a sorted index (output/LineArena.h) as a spill file.
SpillFile WriteSpillFile(std::span<const HeadItem> index, SpillFolder& folder, bool wordsColumn);

// Reads the lines of a spill file between two offsets, making each line's
// key anew for the merge to compare.
class SpillCursor {
public:
    SpillCursor(const SpillFile& file, int fd, std::uint64_t begin, std::uint64_t end,
                std::size_t bufferSize, SortKeyMaker& keys, bool wordsColumn);
    // Moves to the next line; false past the last.
    bool Advance();
    KeyedView View() const { return m_keyed.View(); }
    const std::vector<std::uint8_t>& Key() const { return m_keyed.key; }
    std::string_view Line() const { return m_keyed.line; }
    // Where the current line starts in the file.
    std::uint64_t LineOffset() const { return m_lineOffset; }

private:
    void Refill();

    const SpillFile& m_file;
    int m_fd;
    std::uint64_t m_next;  // file offset of the next line to read
    std::uint64_t m_end;
    std::uint64_t m_lineOffset = 0;
    std::size_t m_bufferSize;
    SortKeyMaker& m_keys;
    bool m_wordsColumn;
    std::string m_buffer;  // file bytes from m_next - m_position on
    std::size_t m_position = 0;
    KeyedLine m_keyed;
};

// The spill files of a list, open for reading while this lives.
class OpenSpillFiles {
public:
    explicit OpenSpillFiles(const std::vector<SpillFile>& files);
    int Fd(std::size_t index) const { return m_files[index].Get(); }

private:
    std::vector<FileDescriptor> m_files;
};

// Files this process may still open: the open-file limit
// (getrlimit(RLIMIT_NOFILE)) less those open now and a margin for what other
// threads and the list writer open meanwhile. Never below 2.
std::size_t FilesLeftToOpen();

// Name prefix of the hidden folder of spill files.
inline constexpr std::string_view kSpillFolderPrefix = ".corvantis-sort.";

// Whether a name in a folder is that of a spill folder.
bool IsSpillFolderName(std::string_view name);

}  // namespace corvantis
