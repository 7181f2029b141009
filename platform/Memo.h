#pragma once
// A multi-line text box over a TextModel: the text is held once, as
// compact UTF-8 with a sparse line index, so a box of ten million lines
// costs about the text's own size. Only the lines in view are laid out
// (QTextLayout, so shaping and right-to-left text are Qt's) and painted;
// the box scrolls by line. Long lines wrap at the width of the formatting
// rectangle; there is a vertical scroll bar and none across; Enter starts a
// new line, Tab moves the focus on.
//
// It edits as a Qt text box does: typing and input methods, Backspace and
// Delete, selection by mouse and keyboard, the clipboard (and the X11
// selection), undo and redo with typing grouped, the standard context menu,
// the wheel, a blinking caret, and an accessible text interface.
//
// Positions count UTF-16 code units from the start of the text, as
// QTextCursor's do. Lines are the model's: a text ends each of them with
// an LF, and the line after the last LF is the last, possibly empty, line.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "text/TextModel.h"

class QMenu;

namespace corvantis {

// Client coordinates, right and bottom exclusive.
struct TextRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const TextRect&, const TextRect&) = default;
};

class TMemo final : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Pos = TextModel::Pos;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // Replace the whole text, as QPlainTextEdit::setPlainText does: undo
    // history cleared, caret at the start, not modified, one TextChanged.
    // CR LF and CR become line ends; so does U+2029.
    void SetText(const QString& text);
    // Adopts UTF-8 bytes without a copy (see TextModel's constructor).
    void SetUtf8Text(std::string text);
    void SetModel(TextModel model);
    void Clear() { SetText(QString()); }

    const TextModel& Model() const { return m_model; }
    // The text as stored, each line end an LF; no-break spaces and line
    // separators (U+2028) stay as they are.
    QString StoredText() const;
    std::int64_t LineCount() const { return m_model.LineCount(); }

    // The caret and the other end of the selection; they are equal when
    // nothing is selected.
    Pos CursorPosition() const { return m_cursor; }
    Pos AnchorPosition() const { return m_anchor; }
    bool HasSelection() const { return m_cursor != m_anchor; }
    QString SelectedText() const;
    // Moves the caret; with keepAnchor the selection runs from the anchor.
    void SetCursorPosition(Pos position, bool keepAnchor = false);
    void SelectAll();
    // Where the caret stands, in viewport coordinates; where a caret at
    // position would stand; the position nearest a point of the viewport.
    QRect CursorRect() const;
    QRect PositionRect(Pos position) const;
    Pos PositionAt(QPoint point) { return HitTest(point); }
    void EnsureCursorVisible();
    // The first line shown at the top, and the number of its wrapped lines
    // above the top.
    std::int64_t FirstVisibleLine() const;
    // Wrapped lines of a line at the current width.
    int WrappedLineCount(std::int64_t line);

    // As the keys and the context menu do.
    void InsertText(const QString& text);
    void Cut();
    void Copy() const;
    void Paste();
    void Undo();
    void Redo();
    bool IsUndoAvailable() const { return m_model.CanUndo(); }
    bool IsRedoAvailable() const { return m_model.CanRedo(); }
    bool IsModified() const { return m_model.IsModified(); }
    // The standard menu: undo, redo, cut, copy, paste, delete, select all.
    QMenu* CreateStandardContextMenu();

    // From (0, 0) to the client width and height at the box's current size,
    // whatever formatting rectangle is set. Follows a resize at once, also
    // while the box is hidden.
    TextRect ClientRect() const;
    // Text is laid out inside rect from now on; the part of rect outside the
    // client area is ignored. Kept while the box is resized.
    void SetFormattingRect(const TextRect& rect);
    TextRect FormattingRect() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void TextChanged();
    void CursorPositionChanged();
    void SelectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A line laid out at the current width.
    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        Pos start = 0;  // of the line in the text
        qreal height = 0;
    };
    // A place among the wrapped lines: a line and one of its wrapped lines.
    struct Row {
        std::int64_t line = 0;
        int sub = 0;
        friend auto operator<=>(const Row&, const Row&) = default;
    };

    Laid& LayoutOf(std::int64_t line);
    void ForgetLayouts();
    qreal TextWidth() const;
    int ViewHeight() const;

    // Positions within a line's layout, and back.
    int IndexInLine(const Laid& laid, Pos position) const;
    Pos PositionInLine(const Laid& laid, int index) const;
    Row RowOf(Pos position);
    Pos HitTest(QPoint point);

    // Scrolling, by rows.
    Row Advance(Row row, std::int64_t rows);
    Row LastTop();
    void SetTop(Row top);
    void UpdateScrollBar();

    // Editing; each leaves the caret after what it put in.
    void Edit(Pos from, Pos to, const QString& text, UndoMerge merge);
    void DeleteSelection();
    void AfterChange();
    void Moved(bool keepAnchor, Pos position, bool keepPreferredX = false);
    bool MoveKey(QKeyEvent* event);
    // Where each key that moves the caret takes it from where it is.
    enum class CaretMove {
        Right,
        Left,
        WordRight,
        WordLeft,
        Down,
        Up,
        RowStart,
        RowEnd,
        LineStart,
        LineEnd,
        Start,
        Finish,
        PageDown,
        PageUp
    };
    Pos CaretMoveTarget(CaretMove caret);
    bool EditKey(QKeyEvent* event);

    // Moves by what a key names.
    Pos NextCharacter(Pos position, QTextLayout::CursorMode mode);
    Pos PreviousCharacter(Pos position, QTextLayout::CursorMode mode);
    Pos PreviousCodePoint(Pos position) const;
    Pos VisualMove(Pos position, int direction);
    Pos VerticalMove(Pos position, std::int64_t rows);
    Pos RowStart(Pos position);
    Pos RowEnd(Pos position);
    Pos PageMove(Pos position, int direction);
    void SelectWordAt(Pos position, bool extend);
    std::pair<Pos, Pos> WordAt(Pos position);

    void ShowCaret();
    void CopyToSelectionClipboard() const;
    void NotifyAccessibility(Pos from, const QString& removed, const QString& inserted);

    TextModel m_model;
    Pos m_cursor = 0;
    Pos m_anchor = 0;
    qreal m_preferredX = -1;  // where Up and Down aim, -1: the caret's own x
    Row m_top;                // the row at the top of the view
    std::map<std::int64_t, Laid> m_layouts;
    qreal m_layoutWidth = -1;
    bool m_lastTopValid = false;
    Row m_lastTop;
    bool m_settingScrollBar = false;

    QString m_preedit;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    int m_preeditCursor = 0;
    bool m_preeditCursorVisible = true;

    bool m_caretOn = false;
    QBasicTimer m_caretTimer;
    // Mouse selection: the word (or line) a double (triple) click chose,
    // which the drag keeps inside the selection.
    enum class DragUnit { None, Character, Word, Line };
    DragUnit m_drag = DragUnit::None;
    Pos m_dragStart = 0;
    Pos m_dragEnd = 0;
    QBasicTimer m_autoScrollTimer;
    QPoint m_lastMouse;
    QBasicTimer m_tripleClickTimer;
    QPoint m_tripleClickPoint;
    int m_wheelRemainder = 0;
};

}  // namespace corvantis
