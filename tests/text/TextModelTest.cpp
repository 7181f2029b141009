/*
 * Checks TextModel against a plain UTF-16 string used as an oracle. The main test makes 300 random
 * replaces on a 900-line text, loaded once by adoption and once by appending, and compares text,
 * length, line count and random line probes after each edit. It then undoes every recorded step
 * and redoes them all. The other tests pin down undo merging of typing and backspaces, line-end
 * normalisation and stray-byte decoding on adoption, chunking into whole lines up to the first
 * NUL, and refusals past the line limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/Errors.h"
#include "base/TextCodec.h"
#include "tests/support/Random.h"
#include "text/TextModel.h"

namespace corvantis {
namespace {

// The oracle is a plain UTF-16 string: the model counts positions in UTF-16
// code units, as the text box's toolkit does.
using Oracle = std::u16string;
using Index = std::ptrdiff_t;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. A surrogate without its partner is passed to AppendUtf8 on its own.
std::string Utf8(const Oracle& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, code);
    }
    return out;
}

Oracle Ascii(const std::string& text) { return Oracle(text.begin(), text.end()); }

Oracle Mid(const Oracle& text, Index from, Index count) {
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
}

// Returns -1 when the unit is absent, so callers that add 1 restart at 0.
Index IndexOf(const Oracle& text, char16_t unit, Index from) {
    const std::size_t at = text.find(unit, static_cast<std::size_t>(from));
    return at == Oracle::npos ? -1 : static_cast<Index>(at);
}

Index Size(const Oracle& text) { return static_cast<Index>(text.size()); }

// What the model must hold: the oracle's text with CR LF and CR as LF.
Oracle Normalised(Oracle text) {
    Oracle out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            // Skips the LF of a CR LF pair so the pair gives one LF, not two.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A position that splits no surrogate pair.
Index CharacterStart(const Oracle& text, Index position) {
    // A low surrogate at position means position falls between the halves of a pair, so it steps
    // back onto the high surrogate. Positions 0 and the text's size are returned unchanged.
    if (position > 0 && position < Size(text) &&
        IsLowSurrogate(text[static_cast<std::size_t>(position)]))
        --position;
    return position;
}

void ExpectSame(const TextModel& model, const Oracle& oracle, test::Random& random) {
    ASSERT_EQ(model.Utf8(), Utf8(oracle));
    ASSERT_EQ(model.Length(), Size(oracle));
    // Each LF ends one line, so N LFs make N + 1 lines, and an empty text is one line.
    ASSERT_EQ(model.LineCount(), std::count(oracle.begin(), oracle.end(), u'\n') + 1);
    // Lines by number, and positions back to their lines.
    for (int probe = 0; probe < 20; ++probe) {
        const auto line =
            static_cast<std::int64_t>(random.Below(static_cast<std::uint32_t>(model.LineCount())));
        Index start = 0;
        // The probed line is below LineCount, so each of the line LFs skipped here exists and
        // IndexOf never returns -1 inside this loop.
        for (std::int64_t i = 0; i < line; ++i) start = IndexOf(oracle, u'\n', start) + 1;
        Index end = IndexOf(oracle, u'\n', start);
        if (end < 0) end = Size(oracle);
        ASSERT_EQ(model.LineStart(line), start) << "line " << line;
        ASSERT_EQ(model.LineEnd(line), end) << "line " << line;
        ASSERT_EQ(model.LineOf(start), line);
        // The LF at end belongs to the line it ends, so LineOf of that position is still line.
        ASSERT_EQ(model.LineOf(end), line);
        const Index inside = CharacterStart(
            oracle,
            start + static_cast<Index>(random.Below(static_cast<std::uint32_t>(end - start + 1))));
        ASSERT_EQ(model.Utf8(start, inside), Utf8(Mid(oracle, start, inside - start)));
    }
}

TEST(TextModelTest, EditsUndoAndRedoAgreeWithAPlainString) {
    // These cover ASCII, a bare LF, two-byte and four-byte characters (the last is two UTF-16
    // units), CR LF and a lone CR, several LFs, and an empty insert that turns a zero-width edit
    // into a no-op.
    static const char16_t* const kInserts[] = {u"a",    u"\n",         u"é",     u"😀", u"\r\n",
                                               u"x\ry", u"shop.com\n", u"ü\n\n", u""};
    test::Random random(5);
    // Longer than a few index strides, and built in two ways.
    Oracle initial;
    for (int i = 0; i < 900; ++i) {
        initial += u'l';
        initial += Ascii(std::to_string(i));
        initial += u"é😀.com\n";
    }
    // The adopted model holds one piece in one block; the appended one is fed in 1000-unit slices,
    // each snapped to a character start, so no pair is cut between appends.
    for (const bool adopted : {true, false}) {
        SCOPED_TRACE(adopted ? "adopted" : "appended");
        TextModel model;
        if (adopted) {
            model = TextModel(Utf8(initial));
        } else {
            for (Index at = 0; at < Size(initial); at += 1000)
                model.Append(
                    Utf8(Mid(initial, CharacterStart(initial, at),
                             CharacterStart(initial, at + 1000) - CharacterStart(initial, at))));
        }
        Oracle oracle = initial;
        ExpectSame(model, oracle, random);
        std::vector<Oracle> history{oracle};
        for (int edit = 0; edit < 300; ++edit) {
            // to lies at most 39 units past from, is clamped to the text's end and is snapped.
            // Because from is already a character start, snapping never moves to below from.
            const Index from =
                CharacterStart(oracle, random.Below(static_cast<std::uint32_t>(oracle.size() + 1)));
            const Index to =
                CharacterStart(oracle, std::min<Index>(Size(oracle), from + random.Below(40)));
            // The model stores CR LF and CR as LF, so the oracle gets the same text the model will
            // hold.
            const Oracle insert = Normalised(kInserts[random.Below(9)]);
            ASSERT_TRUE(model.Replace(from, to, Utf8(insert)));
            oracle.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from),
                           insert);
            // Replace returns early without recording a step when nothing is removed or inserted,
            // so such an edit adds no snapshot.
            if (from != to || !insert.empty()) history.push_back(oracle);  // else no undo step
            ExpectSame(model, oracle, random);
        }
        TextModel::Pos cursor = 0;
        // Each Undo must restore the snapshot one step earlier, walking back to the initial text.
        for (std::size_t back = history.size() - 1; back > 0; --back) {
            ASSERT_TRUE(model.Undo(cursor));
            ASSERT_TRUE(model.Utf8() == Utf8(history[back - 1])) << "undo to step " << back - 1;
        }
        EXPECT_FALSE(model.CanUndo());
        // Undoing everything returns to the state the model was loaded with, which counts as
        // unmodified.
        EXPECT_FALSE(model.IsModified());
        for (std::size_t forward = 1; forward < history.size(); ++forward)
            ASSERT_TRUE(model.Redo(cursor));
        ExpectSame(model, oracle, random);
    }
}

// Three Typing inserts merge into one step and two Backspaces into another; the kinds differ, so
// the two steps stay apart. The backspace step ends with at 6 and b then c removed, so the first
// undo gives cursor 6 + 2 = 8. The typing step removed nothing, so the second gives 5.
TEST(TextModelTest, TypingAndBackspacesUndoAsOneStep) {
    TextModel model(std::string("hello"));
    for (const char* c : {"a", "b", "c"})
        ASSERT_TRUE(model.Replace(model.Length(), model.Length(), c, UndoMerge::Typing));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(model.Replace(model.Length() - 1, model.Length(), "", UndoMerge::Backspace));
    TextModel::Pos cursor = 0;
    ASSERT_TRUE(model.Undo(cursor));
    EXPECT_EQ(model.Utf8(), "helloabc");
    EXPECT_EQ(cursor, 8);
    ASSERT_TRUE(model.Undo(cursor));
    EXPECT_EQ(model.Utf8(), "hello");
    EXPECT_EQ(cursor, 5);
    EXPECT_FALSE(model.CanUndo());
}

TEST(TextModelTest, AdoptionNormalisesLineEndsAndDecodesStrayBytes) {
    struct Row {
        std::string in;
        std::string stored;
    };
    // Rows cover CR LF and a lone CR, a line that is no UTF-8 re-encoded while the valid line
    // after it is kept as is, an embedded NUL kept as a byte, and empty input.
    for (const Row& row :
         {Row{"a\r\nb\rc\n", "a\nb\nc\n"}, Row{"caf\xe9\nok\xc3\xa9", "caf\xc3\xa9\nok\xc3\xa9"},
          Row{std::string("a\0b", 3), std::string("a\0b", 3)}, Row{"", ""}}) {
        const TextModel model(row.in);
        EXPECT_EQ(model.Utf8(), row.stored);
    }
}

TEST(TextModelTest, ChunksAreWholeLinesUpToTheFirstNul) {
    TextModel model;
    model.Append("one.com\ntwo.com\nthr");
    model.Append("ee.com\n");
    // Inserting in the middle splits the first piece, so chunks must join bytes from pieces that
    // lie out of order in the store.
    ASSERT_TRUE(model.Replace(4, 4, "new.com\nnew"));
    ASSERT_TRUE(model.Replace(model.Length(), model.Length(),
                              std::string("last.com\nafter\0nul.com\n", 23)));
    const std::string text = model.Utf8();
    // Sizes of 1 and 5 force each chunk to run on to the next LF; 1 << 20 takes everything up to
    // the NUL in a single chunk.
    for (const std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        TextModelChunks chunks(model, size);
        std::string chunk;
        std::string joined;
        while (chunks.NextChunk(chunk)) {
            // Every chunk ends in LF except the one cut short at the first NUL.
            EXPECT_TRUE(chunk.back() == '\n' || joined.size() + chunk.size() == text.find('\0'));
            joined += chunk;
        }
        EXPECT_EQ(joined, text.substr(0, text.find('\0')));
    }
}

// With a limit of 3, "a\nb" has 2 lines; inserting "x\n" makes 3, which is allowed. Another LF
// would make 4, so Replace returns false and leaves the text as it was. Append throws instead of
// returning false, and so does the constructor given three LFs.
TEST(TextModelTest, PastTheLineLimitNothingChanges) {
    TextModel model(std::string("a\nb"), 3);
    EXPECT_TRUE(model.Replace(0, 0, "x\n"));
    EXPECT_FALSE(model.Replace(0, 0, "\n"));
    EXPECT_EQ(model.Utf8(), "x\na\nb");
    EXPECT_THROW(model.Append("\n"), Error);
    try {
        const TextModel refused(std::string("1\n2\n3\n"), 3);
        FAIL() << "four lines adopted under a limit of three";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Text exceeds memo capacity");
    }
}

}  // namespace
}  // namespace corvantis
