#pragma once
// The user's hand for tests: real key and mouse events from Qt's test library, delivered as the
// window system delivers them. Only tests link this (kestrune_test_input); the program never does.
#include <string>

class Control;

namespace fwtest {

enum class Key { Return, Enter, Escape, Space, Tab, Backtab, A, Copy /* Ctrl+C */ };

// Presses and releases a key on whatever has the keyboard focus.
void PressKey(Key key);
// Presses a key and keeps it down (RepeatKey goes on from there).
void KeyDown(Key key);
// Holds a key down: its press, `repeats` presses repeated by the keyboard, its release.
void HoldKey(Key key, int repeats);
// The rest of a key held down since before: `repeats` repeated presses, then its release.
void RepeatKey(Key key, int repeats);
// Types text (letters, digits, blanks) on whatever has the keyboard focus.
void TypeKeys(const std::string& text);
// A left click in the middle of a control.
void Click(Control& control);
// A left click on the button of the open message box with this caption; false when there is none.
bool ClickMessageBoxButton(const std::string& caption);
// The close box of the open message box's window, as the window system reports it; false when there
// is no box.
bool ClickMessageBoxCloseBox();
// A drag with the left button held along one shown line of the open message box's explanation, from
// before its first character to past its last; false when there is no such line.
bool DragAlongMessageExplanation(int line);

}  // namespace fwtest
