#pragma once

// What the text box's parts share: the conversions between Qt's text and the
// model's UTF-8, the height of a wrapped row, and the limits of what the box
// keeps. Internal to the box; nothing outside platform/Memo*.cpp includes it.

#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <string>

namespace corvantis::memo {

// More lines than any view holds; past it the layouts kept are dropped.
inline constexpr std::size_t kMaxKeptLayouts = 2048;
// Auto-scroll while a drag is outside the view, and the X11 selection is
// not filled with more than this (a whole list is copied only on request).
inline constexpr int kAutoScrollInterval = 100;
inline constexpr qint64 kMaxSelectionClipboard = qint64{64} << 20;

// The model's UTF-8 as Qt text; a byte-order mark is a character of the text.
QString FromModelUtf8(const std::string& bytes);
// The text as the model stores it: paragraph separators are line ends.
std::string ToModelUtf8(QString text);

// The height of wrapped row `sub` of a laid-out line `height` high.
qreal RowHeight(const QTextLayout& layout, qreal height, int sub);

}  // namespace corvantis::memo
