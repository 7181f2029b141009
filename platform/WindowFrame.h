#pragma once
// Outer size and position of a top-level window: frame and title bar
// included, as far as the window system has told Qt about its frame.

class QWidget;

namespace corvantis {

int OuterWidth(const QWidget& window);
int OuterHeight(const QWidget& window);

void SetOuterWidth(QWidget& window, int width);
void SetOuterHeight(QWidget& window, int height);
void SetOuterTop(QWidget& window, int top);
void SetOuterLeft(QWidget& window, int left);

}  // namespace corvantis
