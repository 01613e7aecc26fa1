/*
 * Turns layout tables and control rows into calls on a window or control. Each layout:: function
 * builds a row that captures a Window setter and its value. ApplyLayout later calls these rows on
 * a window in table order. PlaceControl and SetTextStyle apply a control's row directly.
 */
#include "WindowLayout.h"

#include "Controls.h"

// Rows run top to bottom, so a later row for the same property wins; an empty table changes
// nothing.
void ApplyLayout(Window& window, const WindowLayout& layout) {
    for (const WindowProperty& property : layout) property(window);
}

namespace layout {
namespace {
template <class T, class Setter>
WindowProperty Row(Setter set, T value) {
    // The value is captured by copy, so a row built from Title's string stays usable after the
    // argument is gone.
    return [set, value](Window& w) { (w.*set)(value); };
}
}  // namespace

WindowProperty Placement(int code) { return Row(&Window::SetPlacement, code); }
WindowProperty Width(int32_t v) { return Row(&Window::SetWidth, v); }
WindowProperty Height(int32_t v) { return Row(&Window::SetHeight, v); }
WindowProperty MinWidth(int32_t v) { return Row(&Window::SetMinWidth, v); }
WindowProperty MinHeight(int32_t v) { return Row(&Window::SetMinHeight, v); }
WindowProperty MaxWidth(int32_t v) { return Row(&Window::SetMaxWidth, v); }
WindowProperty MaxHeight(int32_t v) { return Row(&Window::SetMaxHeight, v); }
WindowProperty Frame(int code) { return Row(&Window::SetFrame, code); }
WindowProperty Composite(bool v) { return Row(&Window::SetComposite, v); }
WindowProperty HasBackColor(bool v) { return Row(&Window::SetHasBackColor, v); }
WindowProperty BackColor(Color c) { return Row(&Window::SetBackColor, c); }
WindowProperty Title(const std::string& title) { return Row(&Window::SetTitle, title); }
WindowProperty Visible(bool v) { return Row(&Window::SetVisible, v); }
WindowProperty FullScreen(bool v) { return Row(&Window::SetFullScreen, v); }
WindowProperty MenuBarVisible(bool v) { return Row(&Window::SetMenuBarVisible, v); }
WindowProperty CloseButton(bool v) { return Row(&Window::SetCloseButton, v); }
WindowProperty Resizeable(bool v) { return Row(&Window::SetResizeable, v); }
WindowProperty LiveResize(bool v) { return Row(&Window::SetLiveResize, v); }
WindowProperty MaximizeButton(bool v) { return Row(&Window::SetMaximizeButton, v); }
WindowProperty MinimizeButton(bool v) { return Row(&Window::SetMinimizeButton, v); }
WindowProperty MacProcID(int v) { return Row(&Window::SetMacProcID, v); }
}  // namespace layout

// Geometry goes first, then the fixed flags every placed control gets; a control that differs must
// change them afterwards.
void PlaceControl(Control& c, const ControlPlace& place) {
    c.SetLeft(place.left);
    c.SetTop(place.top);
    c.SetWidth(place.width);
    c.SetHeight(place.height);
    c.SetVisible(true);
    c.SetEnabled(true);
    c.SetAutoDeactivate(true);
    c.SetTabStop(true);
    c.SetTabIndex(place.tabIndex);
    // Lock flags by place.locks: None locks no edge, LeftTop locks left and top, All locks all
    // four edges.
    const bool all = place.locks == Locks::All;
    const bool leftTop = place.locks != Locks::None;
    c.SetLockLeft(leftTop);
    c.SetLockTop(leftTop);
    c.SetLockRight(all);
    c.SetLockBottom(all);
}

void SetTextStyle(Control& c, const TextStyle& style) {
    c.SetTextFont(style.font);
    // FontStyle holds one value, so at most one of Bold and Italic is set.
    c.SetBold(style.style == FontStyle::Bold);
    c.SetItalic(style.style == FontStyle::Italic);
    c.SetUnderline(false);
    c.SetTextColor(style.color);
}
