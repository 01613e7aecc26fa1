#pragma once
// Layout tables. A window's layout is written once, as a table of its properties in the order they
// are applied; its controls get their place and text style from rows of the same kind.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Window.h"

class Control;

// One row of a window's property table, and the table itself, applied top to bottom.
using WindowProperty = std::function<void(Window&)>;
using WindowLayout = std::vector<WindowProperty>;

void ApplyLayout(Window& window, const WindowLayout& layout);

// The rows, named after the window properties they set. Write a table at file scope with
// `using namespace layout;` (inside a window's own code these names are its accessors).
namespace layout {
WindowProperty Placement(int code);
WindowProperty Width(int32_t v);
WindowProperty Height(int32_t v);
WindowProperty MinWidth(int32_t v);
WindowProperty MinHeight(int32_t v);
WindowProperty MaxWidth(int32_t v);
WindowProperty MaxHeight(int32_t v);
WindowProperty Frame(int code);
WindowProperty Composite(bool v);
WindowProperty HasBackColor(bool v);
WindowProperty BackColor(Color c);
WindowProperty Title(const std::string& title);
WindowProperty Visible(bool v);
WindowProperty FullScreen(bool v);
WindowProperty MenuBarVisible(bool v);
WindowProperty CloseButton(bool v);
WindowProperty Resizeable(bool v);
WindowProperty LiveResize(bool v);
WindowProperty MaximizeButton(bool v);
WindowProperty MinimizeButton(bool v);
WindowProperty MacProcID(int v);
}  // namespace layout

// The window edges a control is locked to.
enum class Locks { None, LeftTop, All };

// A control's place: left, top, width and height in pixels within the window's content area, the
// edges it is locked to and its tab index. A placed control is visible, enabled, deactivates with
// its window and is a tab stop; a control that is not says so after it is placed.
struct ControlPlace {
    int left, top, width, height;
    Locks locks;
    int tabIndex = 0;
};

void PlaceControl(Control& control, const ControlPlace& place);

// The text style of a control that shows text, at its font's default size, never underlined.
enum class FontStyle { Plain, Bold, Italic };
struct TextStyle {
    std::string font;
    FontStyle style = FontStyle::Plain;
    Color color{0x000000};
};

void SetTextStyle(Control& control, const TextStyle& style);
