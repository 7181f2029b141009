/*
 * Gives screen readers a view of a TMemo as one editable, multi-line text. The factory builds a
 * MemoAccessible for each TMemo. Its text and editable-text interfaces read the box's model and
 * drive the box's own caret, selection and InsertText. Offsets are ints, so positions past INT_MAX
 * are reported as INT_MAX. Item finds the character, word or line around an offset, and the before
 * and after queries step one past its ends to reach the neighbouring item.
 */
#include "platform/MemoAccessible.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/Memo.h"

namespace corvantis {
namespace {

// Whole-text answers are given up to this size; a reader asks for a line or
// a word at a time, and a list of millions of lines is not read whole.
constexpr TMemo::Pos kMaxWholeText = TMemo::Pos{1} << 20;

// Clips instead of wrapping: a position of 3000000000 is reported as 2147483647, never as a
// negative offset.
int ToOffset(TMemo::Pos position) {
    return static_cast<int>(std::min<TMemo::Pos>(position, INT_MAX));
}

class MemoAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    // Queries for the two text interfaces get this object itself, cast so the pointer is that of
    // the right base; every other type goes to the widget's default.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        // The Value is the whole text only up to kMaxWholeText (1048576 units); a longer text
        // gives an empty string.
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        const TMemo::Pos length = Memo()->Model().Length();
        return length <= kMaxWholeText ? Memo()->StoredText() : QString();
    }

    // Selection
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // The box has at most one selection, index 0; with none, both offsets stay 0.
        if (selectionIndex != 0 || !Memo()->HasSelection()) return;
        *startOffset = ToOffset(std::min(Memo()->CursorPosition(), Memo()->AnchorPosition()));
        *endOffset = ToOffset(std::max(Memo()->CursorPosition(), Memo()->AnchorPosition()));
    }
    int selectionCount() const override { return Memo()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        // Setting the caret where it already is, without keepAnchor, brings the anchor to it, so
        // the selection goes and the caret stays.
        if (selectionIndex == 0) Memo()->SetCursorPosition(Memo()->CursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        // The anchor goes to startOffset first, then the caret to endOffset keeping the anchor, so
        // a start past the end gives a backward selection.
        Memo()->SetCursorPosition(startOffset);
        Memo()->SetCursorPosition(endOffset, true);
    }

    // Caret
    int cursorPosition() const override { return ToOffset(Memo()->CursorPosition()); }
    void setCursorPosition(int position) override { Memo()->SetCursorPosition(position); }

    // Text
    QString text(int startOffset, int endOffset) const override {
        const TextModel& model = Memo()->Model();
        // From is clamped into 0..length and to into from..length, so a reversed or out-of-range
        // request gives a shorter or empty string.
        const TMemo::Pos from = std::clamp<TMemo::Pos>(startOffset, 0, model.Length());
        const TMemo::Pos to = std::clamp<TMemo::Pos>(endOffset, from, model.Length());
        const std::string bytes = model.Utf8(from, to);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    int characterCount() const override { return ToOffset(Memo()->Model().Length()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        const auto [from, to] = Item(offset, boundary);
        *startOffset = ToOffset(from);
        *endOffset = ToOffset(to);
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        const auto [from, to] = Item(offset, boundary);
        static_cast<void>(to);
        // The item before is the one holding from - 1; at the start of the text there is none, and
        // an empty range at 0 is returned.
        if (from <= 0) {
            *startOffset = *endOffset = 0;
            return QString();
        }
        return textAtOffset(ToOffset(from - 1), boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        const auto [from, to] = Item(offset, boundary);
        static_cast<void>(from);
        // The item after is the one holding the current item's end; at the end of the text an
        // empty range at characterCount is returned.
        if (to >= Memo()->Model().Length()) {
            *startOffset = *endOffset = characterCount();
            return QString();
        }
        return textAtOffset(ToOffset(to), boundary, startOffset, endOffset);
    }

    // Geometry, in screen coordinates
    QRect characterRect(int offset) const override {
        // PositionRect is in viewport coordinates; only its corner is mapped to the screen, and
        // the size is kept.
        const QRect rect = Memo()->PositionRect(offset);
        return QRect(Memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return ToOffset(Memo()->PositionAt(Memo()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // The caret visits the end first and comes to rest at the start, with nothing selected.
        Memo()->SetCursorPosition(endIndex);
        Memo()->SetCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

    // Editing
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, {});
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        // Selecting the range and calling InsertText makes this edit act as typing over a
        // selection does, with the caret after the new text and a TextChanged. deleteText and
        // insertText use it with empty text or an empty range.
        Memo()->SetCursorPosition(startOffset);
        Memo()->SetCursorPosition(endOffset, true);
        Memo()->InsertText(text);
    }

private:
    TMemo* Memo() const { return static_cast<TMemo*>(widget()); }

    // The character, word, line or whole text that holds offset.
    std::pair<TMemo::Pos, TMemo::Pos> Item(int offset,
                                           QAccessible::TextBoundaryType boundary) const {
        const TextModel& model = Memo()->Model();
        const TMemo::Pos position = std::clamp<TMemo::Pos>(offset, 0, model.Length());
        // NoBoundary is the whole text, whatever the offset.
        if (boundary == QAccessible::NoBoundary) return {0, model.Length()};
        const std::int64_t line = model.LineOf(position);
        const TMemo::Pos lineStart = model.LineStart(line);
        const TMemo::Pos lineEnd = model.LineEnd(line);
        // A line with its line end, as a paragraph is read.
        const TMemo::Pos lineNext = line + 1 < model.LineCount() ? lineEnd + 1 : lineEnd;
        // Lines, paragraphs and sentences are all the whole line. An offset on a line end lands
        // here too: a character there is the LF alone, except on the last line, where it is the
        // whole line; a word there is the whole line.
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
            boundary == QAccessible::SentenceBoundary || position == lineEnd) {
            if (boundary == QAccessible::CharBoundary && position < lineNext)
                return {position, position + 1};
            return {lineStart, lineNext};
        }
        // Word and grapheme boundaries are found in the line's own text, so no item reaches across
        // a line end.
        const QString lineText = text(ToOffset(lineStart), ToOffset(lineEnd));
        const int index = static_cast<int>(position - lineStart);
        const QTextBoundaryFinder::BoundaryType type = boundary == QAccessible::WordBoundary
                                                           ? QTextBoundaryFinder::Word
                                                           : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(type, lineText);
        finder.setPosition(index);
        // An offset on a boundary starts its item; otherwise the item starts at the boundary
        // before. In "ab cd", offset 1 gives 0..2 ("ab") and offset 2 gives 2..3 (the space).
        qsizetype start = finder.isAtBoundary() ? index : finder.toPreviousBoundary();
        finder.setPosition(index);
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when there is no boundary that way; the line's start or end is
        // used then.
        if (start < 0) start = 0;
        if (end < 0) end = lineText.size();
        return {lineStart + start, lineStart + end};
    }
};

QAccessibleInterface* MemoFactory(const QString& className, QObject* object) {
    // Only objects whose class name is exactly TMemo's get this interface; any other gets null, so
    // Qt tries its other factories.
    if (className == QLatin1String(TMemo::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new MemoAccessible(static_cast<TMemo*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallMemoAccessibleFactory() {
    // call_once installs the factory a single time, however many calls come and from whichever
    // threads.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(MemoFactory); });
}

}  // namespace corvantis
