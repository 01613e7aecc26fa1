// The controls the program's windows build alike.
#include "shell/WindowBuild.h"

// Passes container on to AddControl, then applies the row's place, style, text, alignment, lines
// and transparency.
Label& AddLabel(Window& window, const LabelRow& row, Control* container) {
    Label& label = window.AddControl<Label>(row.name, container);
    label.SetTextUnit(0);
    PlaceControl(label, row.place);
    SetTextStyle(label, row.style);
    label.SetText(row.text);
    label.SetTextAlign(row.align);
    label.SetMultiline(row.multiline);
    label.SetTransparent(row.transparent);
    // LabelRow has no field for this, so every label made here is unselectable.
    label.SetSelectable(false);
    return label;
}

RoundRectangle& AddPanel(Window& window, const char* name, const ControlPlace& place) {
    RoundRectangle& panel = window.AddControl<RoundRectangle>(name);
    PlaceControl(panel, place);
    // A 32 by 32 oval rounds the corners, with a border 2 wide in light grey around a white fill.
    panel.SetOvalWidth(32);
    panel.SetOvalHeight(32);
    panel.SetBorderWidth(2);
    panel.SetBorderColor(Color(0xCCCCCC));
    panel.SetFillColor(Color(0xFFFFFF));
    return panel;
}
