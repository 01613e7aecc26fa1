#pragma once
// Inside the platform only: the Qt widgets behind windows and controls.
class QWidget;
class Window;
class Control;

namespace fwqt {
// The top-level widget of a window (nil before Constructor has built it).
QWidget* widgetOf(const Window& window);
// The widget controls are placed on (content area of the window).
QWidget* contentOf(const Window& window);
QWidget* widgetOf(const Control& control);
}  // namespace fwqt
