/*
 * Holds editable text as UTF-8 in an append-only Store of blocks that keeps running counts of LFs
 * and UTF-16 units at every kStride bytes. A TextModel lays a vector of pieces over that store,
 * with prefix sums, and maps UTF-16 positions, lines and text bytes onto store offsets through
 * binary searches over the sums and the stride index. Replace appends its new bytes to the store,
 * splices pieces in and out, and records the removed and inserted pieces as an undo Step. Undo and
 * Redo splice those saved pieces back, which works because store bytes never move. TextModelChunks
 * reads the text as whole-line chunks and stops at the first NUL.
 */
#include "text/TextModel.h"

#include <cassert>
#include <cstring>

#include "base/Errors.h"
#include "base/TextCodec.h"

// Design. The store is a list of blocks, addressed by one offset running
// over all of them; a block is never changed once bytes after it exist,
// and a piece names a range of the store by that offset, so pieces stay
// valid for as long as the model lives. Appended text fills blocks of at
// most kBlockSize, so growing a store never copies more than one block;
// an adopted string becomes a block of its own without a copy.
//
//   Piece { start, bytes: range of the store; lfs, units: its LFs and
//           UTF-16 code units }
//   m_sums[i] = totals of pieces [0, i)   (so m_sums.back() is the text's)
//
// Every lookup by position, line or byte is a binary search over m_sums
// and then over the store's index, and a scan of at most kStride bytes. An
// edit splices the piece vector and sums it again from the edit on: linear
// in the pieces, which stay few (one load is one piece; typing in a row
// grows one piece, since its bytes follow each other in the store).

namespace corvantis {
namespace {

// Large enough that blocks are few (170 for a 170 MB list), small enough
// that the copy when a block grows is short.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
// The first appended block reserves at least this much; later blocks reserve the larger of the
// bytes to add and twice the previous block's capacity, capped at kBlockSize.
constexpr std::size_t kFirstBlockSize = 256;

std::int64_t CountLfs(std::string_view bytes) {
    return static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// UTF-16 code units of the characters whose first byte is in bytes: one for
// each byte that is no continuation byte, one more for a four-byte lead.
std::int64_t CountUnits(std::string_view bytes) {
    std::int64_t units = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte that is not 10xxxxxx starts a character and adds one unit, and a lead of F0 or
        // above adds a second one. "é" (C3 A9) gives 1, and a four-byte emoji gives 1 + 1 = 2,
        // matching its surrogate pair.
        units +=
            static_cast<std::int64_t>((b & 0xC0) != 0x80) + static_cast<std::int64_t>(b >= 0xF0);
    }
    return units;
}

// CR LF and CR as LF, in place.
void NormaliseLineEnds(std::string& text) {
    // out never passes in, so writing over the same string never overwrites a byte that has yet to
    // be read.
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size(); ++in) {
        const char c = text[in];
        if (c == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
        } else {
            text[out++] = c;
        }
    }
    text.resize(out);
}

// Each line that is no UTF-8 read as Windows-1252; line ends kept.
std::string DecodeLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::string scratch;
    std::size_t start = 0;
    // The <= makes a text ending in LF, or an empty text, still pass one final empty line to
    // DecodeLine, and the loop ends only on the npos break.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t lineEnd = end == std::string_view::npos ? text.size() : end;
        out += DecodeLine(text.substr(start, lineEnd - start), scratch);
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

[[noreturn]] void ThrowCapacity() { throw Error(std::string(kTextCapacityMessage)); }

}  // namespace

// --- Store ---------------------------------------------------------------

std::size_t TextModel::Store::BlockAt(std::uint64_t offset) const {
    // upper_bound finds the first block starting after offset, so the block before it holds
    // offset. An offset before every start, or an empty list, gives 0.
    const auto next = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), offset);
    return next == m_blockStarts.begin()
               ? 0
               : static_cast<std::size_t>(next - m_blockStarts.begin() - 1);
}

// Bytes are counted in parts that stop at each multiple of kStride, so entry j of m_lfsAt and
// m_unitsAt holds the totals of store bytes [0, j * kStride). With a stride of 4, 10 bytes
// arriving at offset 2 are counted in parts of 2, 4 and 4, and totals are pushed at offsets 4, 8
// and 12.
void TextModel::Store::IndexAppended(std::string_view bytes) {
    std::uint64_t position = m_size;
    while (!bytes.empty()) {
        const std::uint64_t toNext = kStride - position % kStride;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(toNext, bytes.size()));
        const std::string_view part = bytes.substr(0, take);
        m_lfs += CountLfs(part);
        m_units += CountUnits(part);
        position += take;
        bytes.remove_prefix(take);
        if (position % kStride == 0) {
            m_lfsAt.push_back(m_lfs);
            m_unitsAt.push_back(m_units);
        }
    }
    m_size = position;
}

std::uint64_t TextModel::Store::Append(std::string_view bytes) {
    const std::uint64_t start = m_size;
    while (!bytes.empty()) {
        // A sealed (adopted) block or a full one is never grown, so a new block is started. Its
        // reserve is capped at kBlockSize, so one long append fills several blocks in turn.
        if (m_lastSealed || m_blocks.back().size() >= kBlockSize) {
            const std::size_t previous = m_blocks.empty() ? 0 : m_blocks.back().capacity();
            std::string block;
            block.reserve(
                std::min(kBlockSize, std::max({bytes.size(), 2 * previous, kFirstBlockSize})));
            m_blockStarts.push_back(m_size);
            m_blocks.push_back(std::move(block));
            m_lastSealed = false;
        }
        std::string& block = m_blocks.back();
        // Taking no more than the block's room keeps every block at or below kBlockSize, so
        // growing a block never copies more than that.
        const std::size_t take = std::min(bytes.size(), kBlockSize - block.size());
        const std::string_view part = bytes.substr(0, take);
        block.append(part);
        IndexAppended(part);
        bytes.remove_prefix(take);
    }
    return start;
}

// An empty string adds no block. Sealing keeps later Appends out of the adopted block, whose size
// is not bounded by kBlockSize.
std::uint64_t TextModel::Store::Adopt(std::string&& bytes) {
    const std::uint64_t start = m_size;
    if (bytes.empty()) return start;
    m_blockStarts.push_back(m_size);
    m_blocks.push_back(std::move(bytes));
    m_lastSealed = true;
    IndexAppended(m_blocks.back());
    return start;
}

// Adds the stride total before offset to the LFs counted in at most kStride bytes from that
// stride's start up to offset. UnitsBefore below works the same way for units.
std::int64_t TextModel::Store::LfsBefore(std::uint64_t offset) const {
    const std::uint64_t j = offset / kStride;
    std::int64_t lfs = m_lfsAt[j];
    ForEachSpan(j * kStride, offset, [&](std::string_view part) { lfs += CountLfs(part); });
    return lfs;
}

std::int64_t TextModel::Store::UnitsBefore(std::uint64_t offset) const {
    const std::uint64_t j = offset / kStride;
    std::int64_t units = m_unitsAt[j];
    ForEachSpan(j * kStride, offset, [&](std::string_view part) { units += CountUnits(part); });
    return units;
}

std::uint64_t TextModel::Store::OffsetOfLf(std::int64_t lf) const {
    assert(lf >= 0 && lf < m_lfs && "no such line end");
    // The last stride whose count before it is at most lf: the wanted LF is at or after its start.
    // With m_lfsAt = {0, 0, 1} and lf 0, upper_bound stops at entry 2, so the scan starts at
    // stride 1 with count 0.
    const auto j = static_cast<std::uint64_t>(std::upper_bound(m_lfsAt.begin(), m_lfsAt.end(), lf) -
                                              m_lfsAt.begin() - 1);
    std::int64_t count = m_lfsAt[j];
    std::uint64_t position = j * kStride;
    std::uint64_t found = m_size;
    ForEachSpan(position, m_size, [&](std::string_view part) {
        // A span callback cannot stop ForEachSpan, so once found is set every later span is
        // skipped here.
        if (found != m_size) return;
        const char* p = part.data();
        const char* end = p + part.size();
        while ((p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            if (count == lf) {
                found = position + static_cast<std::uint64_t>(p - part.data());
                return;
            }
            ++count;
            ++p;
        }
        position += part.size();
    });
    return found;
}

std::uint64_t TextModel::Store::OffsetOfUnits(std::int64_t units) const {
    // Returns the offset of the character holding unit number units. A unit inside a surrogate
    // pair maps to that character's lead byte: in "a😀", unit 2 has count 1 after "a", and 1 + 2 >
    // 2 stops at the emoji's lead.
    if (units >= m_units) return m_size;
    const auto j = static_cast<std::uint64_t>(
        std::upper_bound(m_unitsAt.begin(), m_unitsAt.end(), units) - m_unitsAt.begin() - 1);
    std::int64_t count = m_unitsAt[j];
    std::uint64_t position = j * kStride;
    std::uint64_t found = m_size;
    ForEachSpan(position, m_size, [&](std::string_view part) {
        if (found != m_size) return;
        for (std::size_t i = 0; i < part.size(); ++i) {
            const auto b = static_cast<unsigned char>(part[i]);
            // A stride can start inside a character; its continuation bytes are skipped because
            // its lead was already counted in m_unitsAt[j].
            if ((b & 0xC0) == 0x80) continue;
            const std::int64_t width = b >= 0xF0 ? 2 : 1;
            if (count + width > units) {
                found = position + i;
                return;
            }
            count += width;
        }
        position += part.size();
    });
    return found;
}

// --- TextModel -----------------------------------------------------------

TextModel::TextModel() : m_store(std::make_unique<Store>()), m_sums(1) {}

// Stray bytes are decoded before CR is normalised, and the limit is checked on the final text: N
// LFs make N + 1 lines, so N must stay below lineLimit. An empty text gets no piece, only the zero
// totals.
TextModel::TextModel(std::string utf8, std::int64_t lineLimit) : TextModel() {
    m_lineLimit = lineLimit;
    if (!IsValidUtf8(utf8)) utf8 = DecodeLines(utf8);
    if (utf8.find('\r') != std::string::npos) NormaliseLineEnds(utf8);
    if (CountLfs(utf8) >= m_lineLimit) ThrowCapacity();
    const std::uint64_t bytes = utf8.size();
    const std::uint64_t start = m_store->Adopt(std::move(utf8));
    if (bytes > 0) m_pieces.push_back(MakePiece(start, bytes));
    Resum(0);
}

TextModel::TextModel(TextModel&&) noexcept = default;
TextModel& TextModel::operator=(TextModel&&) noexcept = default;
TextModel::~TextModel() = default;

void TextModel::Append(std::string_view utf8) {
    if (utf8.empty()) return;
    assert(utf8.find('\r') == std::string_view::npos && "line ends must be LF");
    // Unlike Replace, passing the limit here throws instead of returning false.
    if (m_sums.back().lfs + CountLfs(utf8) >= m_lineLimit) ThrowCapacity();
    const std::uint64_t start = m_store->Append(utf8);
    // When the new bytes follow the last piece directly in the store, that piece grows, so
    // repeated appends stay one piece.
    if (!m_pieces.empty() && m_pieces.back().start + m_pieces.back().bytes == start) {
        m_pieces.back() = MakePiece(m_pieces.back().start, m_pieces.back().bytes + utf8.size());
    } else {
        m_pieces.push_back(MakePiece(start, utf8.size()));
    }
    Resum(m_pieces.size() - 1);
}

std::uint64_t TextModel::ByteSize() const { return m_sums.back().bytes; }
TextModel::Pos TextModel::Length() const { return m_sums.back().units; }
std::int64_t TextModel::LineCount() const { return m_sums.back().lfs + 1; }

TextModel::Piece TextModel::MakePiece(std::uint64_t start, std::uint64_t bytes) const {
    // Counts come from the store's stride index, so the cost is a few short scans whatever the
    // piece's length.
    return Piece{start, bytes, m_store->LfsBefore(start + bytes) - m_store->LfsBefore(start),
                 m_store->UnitsBefore(start + bytes) - m_store->UnitsBefore(start)};
}

// Entries up to and including m_sums[from] must already be right; only later ones are recomputed.
void TextModel::Resum(std::size_t from) {
    m_sums.resize(m_pieces.size() + 1);
    for (std::size_t i = from; i < m_pieces.size(); ++i) {
        m_sums[i + 1] = Sums{m_sums[i].bytes + m_pieces[i].bytes, m_sums[i].lfs + m_pieces[i].lfs,
                             m_sums[i].units + m_pieces[i].units};
    }
}

// Gives the last piece starting at or before pos. At pos == Length it returns m_pieces.size(),
// which callers treat as the text's end.
std::size_t TextModel::PieceAtUnit(Pos pos) const {
    const auto next = std::upper_bound(m_sums.begin(), m_sums.end(), pos,
                                       [](Pos p, const Sums& s) { return p < s.units; });
    return static_cast<std::size_t>(next - m_sums.begin() - 1);
}

std::size_t TextModel::PieceAtByte(std::uint64_t byte) const {
    const auto next = std::upper_bound(m_sums.begin(), m_sums.end(), byte,
                                       [](std::uint64_t b, const Sums& s) { return b < s.bytes; });
    return static_cast<std::size_t>(next - m_sums.begin() - 1);
}

std::uint64_t TextModel::StoreOffsetOf(std::size_t i, Pos pos) const {
    const Piece& piece = m_pieces[i];
    // The position is turned into a store-wide unit count and back into a byte offset; the min
    // keeps the result inside the piece.
    const std::int64_t units = m_store->UnitsBefore(piece.start) + (pos - m_sums[i].units);
    return std::min(m_store->OffsetOfUnits(units), piece.start + piece.bytes);
}

std::uint64_t TextModel::ByteOf(Pos pos) const {
    const std::size_t i = PieceAtUnit(pos);
    if (i >= m_pieces.size()) return ByteSize();
    return m_sums[i].bytes + (StoreOffsetOf(i, pos) - m_pieces[i].start);
}

std::uint64_t TextModel::LineStartByte(std::int64_t line) const {
    if (line <= 0) return 0;
    // Works out the store-wide number of that LF from the piece's sums: with pieces holding 2 and
    // 3 LFs, sums are 0, 2, 5, and lf 2 is LF 0 of piece 1.
    const std::int64_t lf = line - 1;  // the LF that ends the line before
    const auto next = std::upper_bound(m_sums.begin(), m_sums.end(), lf,
                                       [](std::int64_t l, const Sums& s) { return l < s.lfs; });
    const auto i = static_cast<std::size_t>(next - m_sums.begin() - 1);
    const Piece& piece = m_pieces[i];
    const std::uint64_t at =
        m_store->OffsetOfLf(m_store->LfsBefore(piece.start) + (lf - m_sums[i].lfs));
    // The line starts one byte after the LF, as a byte of the text rather than of the store.
    return m_sums[i].bytes + (at - piece.start) + 1;
}

// Counts LFs in text bytes [0, byte); at or past the end it gives the total.
std::int64_t TextModel::LfsBeforeByte(std::uint64_t byte) const {
    const std::size_t i = PieceAtByte(byte);
    if (i >= m_pieces.size()) return m_sums.back().lfs;
    const Piece& piece = m_pieces[i];
    const std::uint64_t at = piece.start + (byte - m_sums[i].bytes);
    return m_sums[i].lfs + m_store->LfsBefore(at) - m_store->LfsBefore(piece.start);
}

TextModel::Pos TextModel::LineStart(std::int64_t line) const {
    assert(line >= 0 && line < LineCount() && "no such line");
    if (line == 0) return 0;
    const std::uint64_t byte = LineStartByte(line);
    const std::size_t i = PieceAtByte(byte);
    // When the last line is empty after a final LF, its start byte is the text's end, which no
    // piece holds.
    if (i >= m_pieces.size()) return Length();
    const Piece& piece = m_pieces[i];
    const std::uint64_t at = piece.start + (byte - m_sums[i].bytes);
    return m_sums[i].units + m_store->UnitsBefore(at) - m_store->UnitsBefore(piece.start);
}

TextModel::Pos TextModel::LineEnd(std::int64_t line) const {
    if (line + 1 >= LineCount()) return Length();
    // The LF ending the line is one unit, so the line ends just before the next line's start.
    return LineStart(line + 1) - 1;
}

std::int64_t TextModel::LineOf(Pos pos) const {
    const std::size_t i = PieceAtUnit(pos);
    // At the text's end there is no piece, so every LF lies before pos.
    if (i >= m_pieces.size()) return m_sums.back().lfs;
    const std::uint64_t at = StoreOffsetOf(i, pos);
    return m_sums[i].lfs + m_store->LfsBefore(at) - m_store->LfsBefore(m_pieces[i].start);
}

std::string TextModel::Utf8(Pos from, Pos to) const {
    std::string text;
    const std::uint64_t begin = ByteOf(from);
    const std::uint64_t end = ByteOf(to);
    if (end > begin) text.reserve(end - begin);
    ForEachByteSpan(begin, end, [&](std::string_view part) { text += part; });
    return text;
}

std::size_t TextModel::SplitAt(Pos pos) {
    const std::size_t i = PieceAtUnit(pos);
    // At a piece boundary or the end nothing is split and the index is returned as is.
    if (i >= m_pieces.size() || m_sums[i].units == pos) return i;
    const Piece piece = m_pieces[i];
    const std::uint64_t at = StoreOffsetOf(i, pos);
    // Both halves name parts of the same store bytes, so nothing is copied. Sums before piece i
    // are unchanged, so Resum starts at i.
    m_pieces[i] = MakePiece(piece.start, at - piece.start);
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    MakePiece(at, piece.start + piece.bytes - at));
    Resum(i);
    return i + 1;
}

void TextModel::JoinAround(std::size_t first, std::size_t count) {
    // Pieces that follow each other in the store become one: typing in a
    // row then stays one piece. Only the seams of the splice are looked at.
    const auto joinAt = [&](std::size_t i) {  // pieces i - 1 and i
        if (i == 0 || i >= m_pieces.size()) return false;
        Piece& left = m_pieces[i - 1];
        const Piece& right = m_pieces[i];
        if (left.start + left.bytes != right.start) return false;
        left = Piece{left.start, left.bytes + right.bytes, left.lfs + right.lfs,
                     left.units + right.units};
        m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    };
    // The right seam is joined first: joining at first erases a piece and would shift the index
    // first + count.
    joinAt(first + count);
    joinAt(first);
}

std::vector<TextModel::Piece> TextModel::Splice(Pos at, Pos removeUnits,
                                                const std::vector<Piece>& pieces) {
    // The second split uses sums updated by the first, so the removed range lies exactly between
    // first and last.
    const std::size_t first = SplitAt(at);
    const std::size_t last = SplitAt(at + removeUnits);
    const auto begin = m_pieces.begin() + static_cast<std::ptrdiff_t>(first);
    std::vector<Piece> removed(begin, m_pieces.begin() + static_cast<std::ptrdiff_t>(last));
    m_pieces.erase(begin, m_pieces.begin() + static_cast<std::ptrdiff_t>(last));
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.begin(),
                    pieces.end());
    JoinAround(first, pieces.size());
    // JoinAround may have merged into piece first - 1, so the totals are recomputed from it
    // onward.
    Resum(first == 0 ? 0 : first - 1);
    // The removed pieces still name live store bytes, which is what lets Undo put them back.
    return removed;
}

bool TextModel::Replace(Pos from, Pos to, std::string_view utf8, UndoMerge merge) {
    assert(0 <= from && from <= to && to <= Length() && "range outside the text");
    std::string normalised;
    if (utf8.find('\r') != std::string_view::npos) {
        normalised.assign(utf8);
        NormaliseLineEnds(normalised);
        utf8 = normalised;
    }
    // An empty edit changes nothing and records no step.
    if (utf8.empty() && from == to) return true;
    // LFs after the edit are the current total, minus those between from and to, plus the new
    // ones. Reaching the limit refuses the edit before anything changes.
    const std::int64_t lfsAfter = m_sums.back().lfs - (LineOf(to) - LineOf(from)) + CountLfs(utf8);
    if (lfsAfter >= m_lineLimit) return false;

    Piece inserted;
    // New bytes always go to the store's end, so earlier pieces and saved undo steps stay valid.
    if (!utf8.empty()) inserted = MakePiece(m_store->Append(utf8), utf8.size());
    std::vector<Piece> removed =
        Splice(from, to - from, utf8.empty() ? std::vector<Piece>{} : std::vector<Piece>{inserted});

    // A new edit drops every step that could still be redone.
    m_steps.resize(m_done);
    // A clean point among the dropped steps can never be reached again, so it is set to a value
    // m_done cannot equal.
    if (m_cleanDone > m_done) m_cleanDone = static_cast<std::size_t>(-1);
    // Merging needs an open step of the same kind, and never into the step that marks the clean
    // point.
    Step* last = m_open && m_done > 0 && m_done != m_cleanDone ? &m_steps[m_done - 1] : nullptr;
    if (last && last->kind != merge) last = nullptr;
    bool merged = false;
    // Typing merges a pure insert that starts where the step's text ends and whose bytes follow it
    // in the store: typing "a", "b", "c" after "hello" gives one step at 5 inserting 3 units.
    if (last && merge == UndoMerge::Typing && removed.empty() && inserted.bytes > 0 &&
        from == last->at + last->inserted.units &&
        last->inserted.start + last->inserted.bytes == inserted.start) {
        last->inserted =
            Piece{last->inserted.start, last->inserted.bytes + inserted.bytes,
                  last->inserted.lfs + inserted.lfs, last->inserted.units + inserted.units};
        merged = true;
    } else if (last && merge == UndoMerge::Backspace && inserted.bytes == 0 &&
               last->inserted.bytes == 0 && to == last->at) {
        removed.insert(removed.end(), last->removed.begin(), last->removed.end());
        last->removed = std::move(removed);
        last->at = from;
        merged = true;
    } else if (last && merge == UndoMerge::Delete && inserted.bytes == 0 &&
               last->inserted.bytes == 0 && from == last->at) {
        last->removed.insert(last->removed.end(), removed.begin(), removed.end());
        merged = true;
    }
    if (!merged) {
        m_steps.push_back(Step{from, std::move(removed), inserted, merge});
        m_done = m_steps.size();
    }
    // A None edit never stays open, so the next edit starts its own step.
    m_open = merge != UndoMerge::None;
    return true;
}

bool TextModel::Undo(Pos& cursor) {
    if (!CanUndo()) return false;
    const Step& step = m_steps[--m_done];
    // Removing the inserted units at step.at and putting the removed pieces back restores the text
    // before the step; the cursor goes after the restored text.
    Splice(step.at, step.inserted.units, step.removed);
    Pos back = 0;
    for (const Piece& piece : step.removed) back += piece.units;
    cursor = step.at + back;
    // Closing the step keeps the next edit from merging into one that was just undone or redone.
    m_open = false;
    return true;
}

bool TextModel::Redo(Pos& cursor) {
    if (!CanRedo()) return false;
    const Step& step = m_steps[m_done++];
    Pos removedUnits = 0;
    for (const Piece& piece : step.removed) removedUnits += piece.units;
    // Redo repeats the step: it removes as many units as the step removed and reinserts its
    // inserted piece.
    Splice(step.at, removedUnits,
           step.inserted.bytes == 0 ? std::vector<Piece>{} : std::vector<Piece>{step.inserted});
    cursor = step.at + step.inserted.units;
    m_open = false;
    return true;
}

// --- TextModelChunks -----------------------------------------------------

TextModelChunks::TextModelChunks(const TextModel& model, std::size_t chunkSize)
    : m_model(model), m_chunkSize(chunkSize) {}

bool TextModelChunks::NextChunk(std::string& chunk) {
    const std::uint64_t size = m_model.ByteSize();
    chunk.clear();
    if (m_ended || m_next >= size) return false;
    std::uint64_t end = std::min<std::uint64_t>(size, m_next + m_chunkSize);
    if (end < size) {
        // On to just after the first LF at or after the chunk's last byte.
        const std::int64_t lf = m_model.LfsBeforeByte(end - 1);
        // With no LF at or after that byte, the chunk takes the rest of the text, which then has
        // no final LF.
        end = lf >= m_model.LineCount() - 1 ? size : m_model.LineStartByte(lf + 1);
    }
    chunk.reserve(static_cast<std::size_t>(end - m_next));
    m_model.ForEachByteSpan(m_next, end, [&](std::string_view part) { chunk += part; });
    m_next = end;
    // The list ends at its first NUL.
    const std::size_t nul = chunk.find('\0');
    if (nul != std::string::npos) {
        chunk.resize(nul);
        m_ended = true;
    }
    // A NUL at the chunk's very start leaves it empty, and that returns false just as the end of
    // the text does.
    return !chunk.empty();
}

}  // namespace corvantis
