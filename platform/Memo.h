#pragma once
// A multi-line text box with a settable formatting rectangle: the area of
// its client area inside which the text is laid out and wrapped. The client
// area is the box without its border and its scroll bar.

#include <QPlainTextEdit>

namespace corvantis {

// Client coordinates, right and bottom exclusive.
struct TextRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const TextRect&, const TextRect&) = default;
};

class TMemo final : public QPlainTextEdit {
    Q_OBJECT
public:
    // Vertical scroll bar always, none across, long lines wrapped, Tab moves
    // the focus on.
    explicit TMemo(QWidget* parent = nullptr);

    // Replaces the whole text, as setPlainText does (undo history cleared,
    // cursor at the start, not modified, one textChanged), without its pass
    // that re-applies the cursor's character format to every line: the memo
    // has no formats of its own, and on a page of a million lines that pass
    // costs a sixth of the assignment.
    void SetText(const QString& text);

    // The text as stored, each paragraph end an LF. Not toPlainText: that
    // turns no-break spaces into spaces and line separators (U+2028) into
    // line ends. The document ends each paragraph with U+2029 and no
    // paragraph holds that character itself (typed or pasted, it starts a
    // new paragraph), so only the paragraph ends become line ends.
    QString StoredText() const;

    // From (0, 0) to the client width and height at the box's current size,
    // whatever formatting rectangle is set. Follows a resize at once, also
    // while the box is hidden.
    TextRect ClientRect() const;

    // Text is laid out inside rect from now on; the part of rect outside the
    // client area is ignored. Kept while the box is resized.
    void SetFormattingRect(const TextRect& rect);
    TextRect FormattingRect() const;
};

}  // namespace corvantis
