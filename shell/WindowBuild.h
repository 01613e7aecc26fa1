#pragma once
// What building the program's windows has in common: the one-instance rule, labels and panels.
#include <memory>

#include "framework/Controls.h"
#include "framework/Window.h"
#include "framework/WindowLayout.h"

// A window of class T, built now (Layout, controls, menu handlers, Open).
template <class T>
std::shared_ptr<T> NewWindow() {
    auto w = std::make_shared<T>();
    w->Constructor();
    return w;
}

// The open window of class T, or a new one built now: windows that exist once at a time.
template <class T>
std::shared_ptr<T> WindowInstance() {
    if (std::shared_ptr<T> open = ImplicitWindow<T>()) return open;
    return NewWindow<T>();
}

// A plain label: placed, styled, not selectable.
struct LabelRow {
    const char* name;
    ControlPlace place;
    TextStyle style;
    const char* text;
    int align = 0;  // 0 default (left), 1 left, 2 right, 3 centre
    bool multiline = false;
    bool transparent = false;
};

Label& AddLabel(Window& window, const LabelRow& row, Control* container = nullptr);

// The white rounded panel with a light grey border that frames a window's content.
RoundRectangle& AddPanel(Window& window, const char* name, const ControlPlace& place);
