#pragma once
// Several domain lists (or zones) read one after another as one source of
// chunks, in the order given: each file through a DomainListReader of its
// own, so that each zone has its own origin and each file its own line
// rules (a file's last line ends with the file; a chunk never spans two
// files). A file is opened only when the one before it has ended, so a job
// over a thousand files holds one open at a time.
//
// Failure: NextChunk throws FileError naming the file that could not be
// opened or read (see DomainListReader::NextChunk).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/ChunkPipeline.h"
#include "base/FileText.h"
#include "input/DomainListReader.h"

namespace corvantis {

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
    // Bytes taken from all files so far.
    std::uint64_t BytesRead() const override;
    void SetCancelDescriptor(int cancelFd) override;
    // The file that the last chunk came from.
    std::size_t PartIndex() const override { return m_current; }

    std::size_t PartCount() const { return m_files.size(); }
    // The file's name as errors and statistics give it ("standard input").
    std::filesystem::path PartName(std::size_t part) const;
    // Zone entries skipped as malformed in one file: final once a chunk of
    // a later file has been handed out or NextChunk has returned false.
    std::uint64_t ZoneLinesSkipped(std::size_t part) const { return m_zoneLinesSkipped[part]; }
    std::uint64_t ZoneLinesSkipped() const;

private:
    void OpenCurrent();
    // Closes file m_current, keeping what it counted.
    void CloseCurrent();

    std::vector<std::filesystem::path> m_files;
    InputFormat m_format;
    std::size_t m_blockSize;
    int m_cancelFd = -1;
    std::size_t m_current = 0;  // the file being read, or the last one read
    bool m_ended = false;
    FileDescriptor m_file;
    std::unique_ptr<DomainListReader> m_reader;
    std::uint64_t m_bytesBefore = 0;  // of the files already closed
    std::vector<std::uint64_t> m_zoneLinesSkipped;
};

}  // namespace corvantis
