/*
 * Loads a reading model, either by mapping a file read-only (Open) or by copying bytes into an
 * 8-aligned buffer (FromBytes), and checks it once before any lookup may use it. Both fill m_bytes
 * and m_size and then call Check. Check validates the header, the part sizes, the search settings,
 * the checksum and every slot's bounds, and only then points m_words and m_characters into the
 * bytes. The destructor unmaps only what Open mapped.
 */
#include "reading/ReadingModel.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/FileText.h"

namespace corvantis {
namespace {

// No setting is larger: a path's costs then add up in 64 bits without fail.
constexpr std::int32_t kMaxSetting = 1000000;

// For example, 13 rounds to 16 and 16 stays 16.
constexpr std::size_t RoundUp8(std::size_t n) { return (n + 7) / 8 * 8; }

[[noreturn]] void Refuse(const std::filesystem::path& name, const std::string& why) {
    throw FileError(why, 0, name);
}

}  // namespace

// Folds 8-byte words first, then any tail bytes one at a time; for example, 13 bytes fold one word
// and then 5 bytes. memcpy lets a word start at any alignment.
std::uint64_t ModelChecksum(std::string_view bytes) {
    std::uint64_t sum = 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        sum = (sum ^ word) * 0x100000001B3ull;
        sum ^= sum >> 29;
    }
    for (; i < bytes.size(); ++i) {
        sum = (sum ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ull;
        sum ^= sum >> 29;
    }
    return sum;
}

std::unique_ptr<ReadingModel> ReadingModel::Open(const std::filesystem::path& file) {
    const FileDescriptor fd = OpenForReading(file);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) ThrowFileError(errno, file);
    // A file shorter than the header is refused before mapping; Check later demands the exact
    // size.
    if (!S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(sizeof(ModelHeader)))
        Refuse(file, "is not a reading model");
    // Mapped, its pages shared with the page cache and every other run
    // (read into huge pages instead, the search was no faster in
    // bench_reading).
    std::unique_ptr<ReadingModel> model(new ReadingModel);
    model->m_size = static_cast<std::size_t>(info.st_size);
    // The mapping stays valid after the descriptor is closed, so only m_bytes and m_size need
    // keeping.
    void* at = ::mmap(nullptr, model->m_size, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (at == MAP_FAILED) ThrowFileError(errno, file);
    model->m_bytes = static_cast<const char*>(at);
    // This is set before Check, so when Check throws, the unique_ptr's destructor still unmaps.
    model->m_mapped = true;
    model->Check(file);
    return model;
}

std::unique_ptr<ReadingModel> ReadingModel::FromBytes(std::string bytes,
                                                      const std::filesystem::path& name) {
    std::unique_ptr<ReadingModel> model(new ReadingModel);
    // size / 8 + 1 words always cover size bytes (16 bytes take 3 words, even 0 takes 1), and
    // uint64 storage gives the 8-byte alignment that Check's casts assume.
    model->m_owned.resize(bytes.size() / 8 + 1);
    std::memcpy(model->m_owned.data(), bytes.data(), bytes.size());
    model->m_bytes = reinterpret_cast<const char*>(model->m_owned.data());
    model->m_size = bytes.size();
    model->Check(name);
    return model;
}

ReadingModel::~ReadingModel() {
    if (m_mapped) ::munmap(const_cast<char*>(m_bytes), m_size);
}

void ReadingModel::Check(const std::filesystem::path& name) {
    ModelHeader header;
    // The size is tested first, so a short input is never read past its end.
    if (m_size < sizeof header || std::memcmp(m_bytes, kModelMagic, sizeof kModelMagic) != 0)
        Refuse(name, "is not a reading model");
    std::memcpy(&header, m_bytes, sizeof header);
    if (header.Version != kModelVersion || header.HeaderBytes != sizeof header) {
        Refuse(name, "is a reading model of another version (" + std::to_string(header.Version) +
                         "; this program reads version " + std::to_string(kModelVersion) + ")");
    }
    // The parts' sizes, in 64 bits so that no product can wrap.
    const std::uint64_t filterBytes = std::uint64_t{header.FilterBlocks} * 8;
    const std::uint64_t slotBytes = std::uint64_t{header.SlotCount} * sizeof(WordCostEntry);
    const std::uint64_t characterBytes = RoundUp8(kCharacterCells);
    // The expected size is the header plus each part; only the text needs rounding, since every
    // other part is already a multiple of 8.
    const std::uint64_t expected =
        sizeof header + filterBytes + slotBytes + characterBytes + RoundUp8(header.TextBytes);
    if (header.FileBytes != m_size || expected != m_size)
        Refuse(name, "is damaged (its size is not what its header says)");
    // A count ANDed with itself minus one is zero only for a power of two (16 & 15 = 0, 12 & 11 =
    // 8); Find wraps its probe with size - 1.
    if (header.FilterBlocks == 0 || header.SlotCount == 0 ||
        (header.SlotCount & (header.SlotCount - 1)) != 0 ||
        header.CharacterCells != kCharacterCells)
        Refuse(name, "is damaged (its header does not hold)");
    for (const std::int32_t setting :
         {header.Search.UnknownToken, header.Search.OneByteToken, header.Search.TwoByteToken,
          header.Search.EveryToken, header.Search.UserWord}) {
        if (setting < 0 || setting > kMaxSetting)
            Refuse(name, "is damaged (a search setting is out of range)");
    }
    // The checksum covers every byte after the header, padding included.
    if (ModelChecksum(std::string_view(m_bytes + sizeof header, m_size - sizeof header)) !=
        header.Checksum)
        Refuse(name, "is damaged (its checksum does not match)");

    // The parts follow in file order, each starting at a multiple of 8 because the header is 72
    // bytes.
    const char* at = m_bytes + sizeof header;
    const std::span<const std::uint64_t> blocks(reinterpret_cast<const std::uint64_t*>(at),
                                                header.FilterBlocks);
    at += filterBytes;
    const std::span<const WordCostEntry> slots(reinterpret_cast<const WordCostEntry*>(at),
                                               header.SlotCount);
    at += slotBytes;
    m_characters = {reinterpret_cast<const std::uint8_t*>(at), kCharacterCells};
    at += characterBytes;
    const std::string_view text(at, header.TextBytes);
    // The checksum guards against damage, not against a file made to pass
    // it: every slot is checked to lie within the text, so that no lookup
    // can read past it whatever the file holds. An empty table could never
    // end a lookup, so one free slot is required.
    bool free = false;
    for (const WordCostEntry& entry : slots) {
        if (entry.Length == 0) {
            free = true;
            continue;
        }
        // Find compares up to Length bytes from TextOffset, so both the length and the end must
        // lie within the text.
        if (entry.Length > kMaxWordBytes ||
            std::uint64_t{entry.TextOffset} + entry.Length > text.size())
            Refuse(name, "is damaged (a word lies outside its text)");
    }
    if (!free) Refuse(name, "is damaged (its word table is full)");
    // These spans point into m_bytes, so they last only as long as the model.
    m_words = WordCosts(blocks, slots, text);
    m_search = header.Search;
}

}  // namespace corvantis
