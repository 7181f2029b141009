/*
 * Checks TextModel against a plain QString oracle. Random replacements run on multi-line text with
 * surrogate pairs and CR line ends, followed by full undo and redo. Further tests cover merged
 * typing undo, line-end normalisation and byte decoding on adoption, chunked export that stops at
 * the first NUL, and a line limit. ExpectSame compares content, length, line count and a sample of
 * line starts, ends and prefixes after every edit, so any drift fails on the edit that caused it.
 */
#include <gtest/gtest.h>

#include <QString>

#include "base/Errors.h"
#include "platform/TextModel.h"
#include "tests/support/Random.h"

namespace corvantis {
namespace {

// Converts to UTF-8 so the oracle can be compared byte for byte with the model's std::string
// output.
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// What the model must hold: the oracle's text with CR LF and CR as LF.
QString Normalised(QString text) {
    // CR LF is replaced first; the other order would turn each CR LF into two line feeds.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A position that splits no surrogate pair.
qsizetype CharacterStart(const QString& text, qsizetype position) {
    // Steps back one unit when the position lands on a low surrogate, so in a string holding one
    // emoji position 1 becomes 0; positions 0 and size() are left as they are.
    if (position > 0 && position < text.size() && text.at(position).isLowSurrogate()) --position;
    return position;
}

void ExpectSame(const TextModel& model, const QString& oracle, test::Random& random) {
    ASSERT_EQ(model.Utf8(), Utf8(oracle));
    ASSERT_EQ(model.Length(), oracle.size());
    // Line count is the number of line feeds plus one, so empty text has one line.
    ASSERT_EQ(model.LineCount(), oracle.count(QLatin1Char('\n')) + 1);
    // Lines by number, and positions back to their lines.
    for (int probe = 0; probe < 20; ++probe) {
        const auto line =
            static_cast<std::int64_t>(random.Below(static_cast<std::uint32_t>(model.LineCount())));
        qsizetype start = 0;
        // A line's start is the position after its line-th line feed, and its end is the next line
        // feed or the text's end; both must map back to that line.
        for (std::int64_t i = 0; i < line; ++i)
            start = oracle.indexOf(QLatin1Char('\n'), start) + 1;
        qsizetype end = oracle.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = oracle.size();
        ASSERT_EQ(model.LineStart(line), start) << "line " << line;
        ASSERT_EQ(model.LineEnd(line), end) << "line " << line;
        ASSERT_EQ(model.LineOf(start), line);
        ASSERT_EQ(model.LineOf(end), line);
        // A random point inside the line, its end included and pulled back off any surrogate half,
        // checks partial UTF-8 extraction.
        const qsizetype inside = CharacterStart(
            oracle, start + static_cast<qsizetype>(
                                random.Below(static_cast<std::uint32_t>(end - start + 1))));
        ASSERT_EQ(model.Utf8(start, inside), Utf8(oracle.mid(start, inside - start)));
    }
}

TEST(TextModelTest, EditsUndoAndRedoAgreeWithAPlainString) {
    // Inserts mix ASCII, two-byte and four-byte characters, every kind of line end and an empty
    // string, so some edits are pure deletions.
    static const char16_t* const kInserts[] = {u"a",    u"\n",         u"é",     u"😀", u"\r\n",
                                               u"x\ry", u"shop.com\n", u"ü\n\n", u""};
    test::Random random(5);
    // Longer than a few index strides, and built in two ways.
    QString initial;
    // 900 lines, each with a two-byte and a four-byte character, give about ten thousand UTF-16
    // units.
    for (int i = 0; i < 900; ++i) initial += QStringLiteral("l%1é😀.com\n").arg(i);
    for (const bool adopted : {true, false}) {
        SCOPED_TRACE(adopted ? "adopted" : "appended");
        TextModel model;
        if (adopted) {
            model = TextModel(Utf8(initial));
        } else {
            // Appends pieces of about 1000 units, with each cut moved off a surrogate half so no
            // piece carries half a character.
            for (qsizetype at = 0; at < initial.size(); at += 1000)
                model.Append(Utf8(
                    initial.mid(CharacterStart(initial, at),
                                CharacterStart(initial, at + 1000) - CharacterStart(initial, at))));
        }
        QString oracle = initial;
        ExpectSame(model, oracle, random);
        std::vector<QString> history{oracle};
        for (int edit = 0; edit < 300; ++edit) {
            const qsizetype from =
                CharacterStart(oracle, random.Below(static_cast<std::uint32_t>(oracle.size() + 1)));
            const qsizetype to =
                CharacterStart(oracle, std::min<qsizetype>(oracle.size(), from + random.Below(40)));
            // The insert is normalised because the model stores CR LF and CR as LF, and the oracle
            // must hold the same text.
            const QString insert = Normalised(QString::fromUtf16(kInserts[random.Below(9)]));
            ASSERT_TRUE(model.Replace(from, to, Utf8(insert)));
            oracle.replace(from, to - from, insert);
            // An edit that removes and inserts nothing leaves no undo step, so history records
            // nothing for it.
            if (from != to || !insert.isEmpty()) history.push_back(oracle);  // else no undo step
            ExpectSame(model, oracle, random);
        }
        TextModel::Pos cursor = 0;
        // Undo walks history from the newest step back to the initial text, one step per call.
        for (std::size_t back = history.size() - 1; back > 0; --back) {
            ASSERT_TRUE(model.Undo(cursor));
            ASSERT_TRUE(model.Utf8() == Utf8(history[back - 1])) << "undo to step " << back - 1;
        }
        EXPECT_FALSE(model.CanUndo());
        // Once back at the initial text, the model counts as unmodified.
        EXPECT_FALSE(model.IsModified());
        for (std::size_t forward = 1; forward < history.size(); ++forward)
            ASSERT_TRUE(model.Redo(cursor));
        ExpectSame(model, oracle, random);
    }
}

// Three Typing inserts merge into one step and two Backspace deletions into another; each Undo
// restores one step and leaves the cursor at its end, 8 after helloabc and 5 after hello.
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
    // Rows pair input bytes with the stored UTF-8: CR LF and CR become LF, a lone 0xE9 byte is
    // stored as the two-byte é while an encoded é stays, an embedded NUL is kept, and empty stays
    // empty.
    for (const Row& row :
         {Row{"a\r\nb\rc\n", "a\nb\nc\n"}, Row{"caf\xe9\nok\xc3\xa9", "caf\xc3\xa9\nok\xc3\xa9"},
          Row{std::string("a\0b", 3), std::string("a\0b", 3)}, Row{"", ""}}) {
        const TextModel model(row.in);
        EXPECT_EQ(model.Utf8(), row.stored);
    }
}

// Builds the text from appends and inserts, then adds a NUL followed by more lines. At any chunk
// size, even 1 or 5 bytes, each chunk ends at a line feed or where the NUL was. The chunks join to
// exactly the text before the NUL.
TEST(TextModelTest, ChunksAreWholeLinesUpToTheFirstNul) {
    TextModel model;
    model.Append("one.com\ntwo.com\nthr");
    model.Append("ee.com\n");
    ASSERT_TRUE(model.Replace(4, 4, "new.com\nnew"));
    ASSERT_TRUE(model.Replace(model.Length(), model.Length(),
                              std::string("last.com\nafter\0nul.com\n", 23)));
    const std::string text = model.Utf8();
    for (const std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        TextModelChunks chunks(model, size);
        std::string chunk;
        std::string joined;
        while (chunks.NextChunk(chunk)) {
            EXPECT_TRUE(chunk.back() == '\n' || joined.size() + chunk.size() == text.find('\0'));
            joined += chunk;
        }
        EXPECT_EQ(joined, text.substr(0, text.find('\0')));
    }
}

TEST(TextModelTest, PastTheLineLimitNothingChanges) {
    // Under a limit of 3 lines, a\nb has 2, inserting x\n makes 3 and succeeds, and one more line
    // feed would make 4 and is refused with false and no change, while Append throws Error
    // instead.
    TextModel model(std::string("a\nb"), 3);
    EXPECT_TRUE(model.Replace(0, 0, "x\n"));
    EXPECT_FALSE(model.Replace(0, 0, "\n"));
    EXPECT_EQ(model.Utf8(), "x\na\nb");
    EXPECT_THROW(model.Append("\n"), Error);
    try {
        // Adopting over the limit throws from the constructor: 1\n2\n3\n counts four lines, the
        // last one empty.
        const TextModel refused(std::string("1\n2\n3\n"), 3);
        FAIL() << "four lines adopted under a limit of three";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Text exceeds memo capacity");
    }
}

}  // namespace
}  // namespace corvantis
