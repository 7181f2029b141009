#pragma once
// The screen as the window placement sees it: the primary screen's size and
// the rectangle of the desktop's taskbar (its own panels on Linux).

#include <QSize>
#include <cstdint>
#include <optional>

class QRect;

namespace corvantis {

// Screen coordinates, right and bottom exclusive.
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The strip of the screen's full geometry that its available geometry leaves
// out at the top or the bottom, as tall as the two heights differ (panels at
// both edges add up). Nothing when the heights agree: panels at the left or
// right edge take no height.
std::optional<ScreenRect> TaskbarRectFromGeometries(const QRect& full, const QRect& available);

class IScreen {
public:
    virtual ~IScreen() = default;
    virtual QSize PrimaryScreenSize() const = 0;
    virtual std::optional<ScreenRect> TaskbarRect() const = 0;
};

class DesktopScreen final : public IScreen {
public:
    QSize PrimaryScreenSize() const override;
    std::optional<ScreenRect> TaskbarRect() const override;
};

}  // namespace corvantis
