#pragma once
// The text of a text box, held once as UTF-8 and found in logarithmic time
// whatever its size.
//
// Three parts: an append-only store of byte blocks that no edit rewrites; a
// table of pieces of the store that, in order, make up the text; and a
// sparse index of the store (line ends and UTF-16 length before every
// 4 KiB), so that a line or a position is found by a binary search and a
// scan of at most 4 KiB. Memory: the text's own bytes, 16 bytes per 4 KiB of
// them, 32 bytes a piece. An edit appends its inserted bytes to the store
// and splits a piece or two; the undo history keeps pieces, never copies of
// text, so undoing the removal of a whole list costs no memory.
//
// Positions count UTF-16 code units, as Qt's text classes do; a position
// inside a surrogate pair counts as the start of its character. LF is the
// only line end stored: CR and CR LF become LF on the way in. A text with n
// LFs has n + 1 lines, the last one possibly empty.
//
// Failure: a text of more than LineLimit() lines is refused, by the builder
// and by an adoption with Error("Text exceeds memo capacity"), by an edit
// with a false return. Allocation failures propagate as std::bad_alloc.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ChunkPipeline.h"

namespace corvantis {

inline constexpr std::string_view kTextCapacityMessage = "Text exceeds memo capacity";

// How an edit may join the undo step before it, so that one undo takes back
// what the user sees as one action.
enum class UndoMerge {
    None,
    Typing,     // insertions, each just after the previous one
    Backspace,  // removals, each just before the previous one
    Delete,     // removals at one place
};

class TextModel {
public:
    using Pos = std::int64_t;
    // Lines are counted, scrolled and numbered in signed 32-bit integers.
    static constexpr std::int64_t kMaxLineCount = std::numeric_limits<std::int32_t>::max();

    TextModel();
    // Adopts utf8 without copying it when it holds no CR and is valid UTF-8;
    // otherwise CR and CR LF become LF and each line that is no UTF-8 is read
    // as Windows-1252 (base/TextCodec.h). Throws Error past lineLimit lines.
    explicit TextModel(std::string utf8, std::int64_t lineLimit = kMaxLineCount);
    TextModel(TextModel&&) noexcept;
    TextModel& operator=(TextModel&&) noexcept;
    TextModel(const TextModel&) = delete;
    TextModel& operator=(const TextModel&) = delete;
    ~TextModel();

    // Appends to the text without an undo step, for building a text.
    // REQUIRES: utf8 is valid UTF-8 without CR. Throws Error past LineLimit().
    void Append(std::string_view utf8);

    void SetLineLimit(std::int64_t limit) { m_lineLimit = limit; }
    std::int64_t LineLimit() const { return m_lineLimit; }

    std::uint64_t ByteSize() const;
    Pos Length() const;  // in UTF-16 code units
    std::int64_t LineCount() const;
    bool IsEmpty() const { return ByteSize() == 0; }

    // REQUIRES: 0 <= line < LineCount().
    Pos LineStart(std::int64_t line) const;
    Pos LineEnd(std::int64_t line) const;  // before its LF
    // The line that holds pos (a line's end belongs to it).
    std::int64_t LineOf(Pos pos) const;

    std::string Utf8(Pos from, Pos to) const;
    std::string Utf8() const { return Utf8(0, Length()); }

    // Calls f(std::string_view) for the stored bytes [from, to) in order.
    template <typename F>
    void ForEachByteSpan(std::uint64_t from, std::uint64_t to, F&& f) const;
    std::uint64_t ByteOf(Pos pos) const;

    // Replaces [from, to) with utf8 (CR and CR LF become LF), as one undo
    // step or joined to the last one as merge allows. False, and nothing
    // changed, when the result would pass LineLimit(). The redo history ends.
    // REQUIRES: 0 <= from <= to <= Length(); utf8 valid UTF-8.
    bool Replace(Pos from, Pos to, std::string_view utf8, UndoMerge merge = UndoMerge::None);

    bool CanUndo() const { return m_done > 0; }
    bool CanRedo() const { return m_done < m_steps.size(); }
    // Takes back (puts back) the last undo step; cursor is where the caret
    // goes: the end of the text that came back, or the place of the text
    // that went. False when there is nothing to take back.
    bool Undo(Pos& cursor);
    bool Redo(Pos& cursor);
    // Ends the current step: the next edit starts a new one.
    void CloseUndoStep() { m_open = false; }

    // Changed since the last SetUnmodified, undo and redo counted.
    bool IsModified() const { return m_done != m_cleanDone; }
    void SetUnmodified() {
        m_cleanDone = m_done;
        m_open = false;
    }

    class Store;

private:
    struct Piece {
        std::uint64_t start = 0;  // in the store
        std::uint64_t bytes = 0;
        std::int64_t lfs = 0;
        std::int64_t units = 0;
    };
    struct Sums {
        std::uint64_t bytes = 0;
        std::int64_t lfs = 0;
        std::int64_t units = 0;
    };
    struct Step {
        Pos at = 0;
        std::vector<Piece> removed;
        Piece inserted;
        UndoMerge kind = UndoMerge::None;
    };

    Piece MakePiece(std::uint64_t start, std::uint64_t bytes) const;
    // Byte offset in the text where line starts; LFs before a byte offset.
    std::uint64_t LineStartByte(std::int64_t line) const;
    std::int64_t LfsBeforeByte(std::uint64_t byte) const;
    // The store offset of a position inside piece i.
    std::uint64_t StoreOffsetOf(std::size_t i, Pos pos) const;
    std::size_t PieceAtUnit(Pos pos) const;
    std::size_t PieceAtByte(std::uint64_t byte) const;
    // Splits so that a piece starts at pos; gives its index.
    std::size_t SplitAt(Pos pos);
    void Resum(std::size_t from);
    // Swaps [at, at + removeUnits) for pieces; gives the pieces taken out.
    std::vector<Piece> Splice(Pos at, Pos removeUnits, const std::vector<Piece>& pieces);
    void JoinAround(std::size_t first, std::size_t count);

    std::unique_ptr<Store> m_store;
    std::vector<Piece> m_pieces;
    std::vector<Sums> m_sums;  // m_sums[i]: before piece i; one more than pieces
    std::int64_t m_lineLimit = kMaxLineCount;

    std::vector<Step> m_steps;
    std::size_t m_done = 0;  // steps [0, m_done) are done, the rest redoable
    std::size_t m_cleanDone = 0;
    bool m_open = false;  // the last step may still take a merge

    friend class TextModelChunks;
};

// The stored text as chunks of whole lines for the chunk pipeline, read
// straight from the model: each chunk ends after an LF (the last one where
// the text ends) and the text ends at its first NUL, as a domain list does.
// The model must not change while chunks are read.
class TextModelChunks final : public ChunkSource {
public:
    static constexpr std::size_t kChunkSize = std::size_t{256} << 10;
    explicit TextModelChunks(const TextModel& model, std::size_t chunkSize = kChunkSize);
    bool NextChunk(std::string& chunk) override;
    std::uint64_t BytesRead() const override { return m_next; }

private:
    const TextModel& m_model;
    std::size_t m_chunkSize;
    std::uint64_t m_next = 0;
    bool m_ended = false;
};

// The append-only store, its blocks and its index.
class TextModel::Store {
public:
    // 4 KiB between index entries: a lookup scans at most this much.
    static constexpr std::uint64_t kStride = 4096;

    std::uint64_t Size() const { return m_size; }
    // Appends; gives where the bytes start in the store.
    std::uint64_t Append(std::string_view bytes);
    std::uint64_t Adopt(std::string&& bytes);

    std::int64_t LfsBefore(std::uint64_t offset) const;
    std::int64_t UnitsBefore(std::uint64_t offset) const;
    // Offset of the LF with index lf (0-based), REQUIRES lf < total LFs.
    std::uint64_t OffsetOfLf(std::int64_t lf) const;
    // The last character start at or before units, from the start.
    std::uint64_t OffsetOfUnits(std::int64_t units) const;

    template <typename F>
    void ForEachSpan(std::uint64_t from, std::uint64_t to, F&& f) const {
        if (from >= to) return;
        std::size_t block = BlockAt(from);
        while (from < to) {
            const std::string& bytes = m_blocks[block];
            const std::uint64_t begin = from - m_blockStarts[block];
            const std::uint64_t end =
                std::min<std::uint64_t>(bytes.size(), to - m_blockStarts[block]);
            if (end > begin) f(std::string_view(bytes.data() + begin, end - begin));
            from = m_blockStarts[block] + end;
            ++block;
        }
    }

private:
    std::size_t BlockAt(std::uint64_t offset) const;
    void IndexAppended(std::string_view bytes);

    std::vector<std::string> m_blocks;
    std::vector<std::uint64_t> m_blockStarts;
    bool m_lastSealed = true;  // the last block takes no more bytes
    std::uint64_t m_size = 0;
    // Before offset j * kStride: LFs and UTF-16 units.
    std::vector<std::int64_t> m_lfsAt{0};
    std::vector<std::int64_t> m_unitsAt{0};
    std::int64_t m_lfs = 0;
    std::int64_t m_units = 0;
};

template <typename F>
void TextModel::ForEachByteSpan(std::uint64_t from, std::uint64_t to, F&& f) const {
    if (from >= to) return;
    std::size_t i = PieceAtByte(from);
    while (from < to && i < m_pieces.size()) {
        const Piece& piece = m_pieces[i];
        const std::uint64_t inPiece = from - m_sums[i].bytes;
        const std::uint64_t take = std::min(piece.bytes - inPiece, to - from);
        m_store->ForEachSpan(piece.start + inPiece, piece.start + inPiece + take, f);
        from += take;
        ++i;
    }
}

}  // namespace corvantis
