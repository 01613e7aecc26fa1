#pragma once
// The user's hand for tests: real key and mouse events from Qt's test library, delivered as the
// window system delivers them. Only tests link this (kestrune_test_input); the program never does.
#include <memory>
#include <string>

class Control;

namespace fwtest {

enum class Key {
    Return, Enter, Escape, Space, Tab, Backtab, A, Copy /* Ctrl+C */, One, Shift, Exclam /* Shift+1 */
};

// Presses and releases a key on whatever has the keyboard focus.
void PressKey(Key key);
// Presses a key and keeps it down (RepeatKey goes on from there).
void KeyDown(Key key);
// Holds a key down: its press, `repeats` presses repeated by the keyboard, its release.
void HoldKey(Key key, int repeats);
// The rest of a key held down since before: `repeats` repeated presses, then its release.
void RepeatKey(Key key, int repeats);
// Key events as X delivers them: each carries its physical key's scan code (1 and ! share one) and X's
// time stamp, and goes to the window with the keyboard, which hands it on. X repeats a held key as a
// release and a press with one time stamp; Qt marks both as repeated when it finds them together, and
// neither when the program was too busy to read them in time.
enum class XRepeat { Marked, Unmarked };
void XKeyDown(Key key);
void XKeyUp(Key key);
// `repeats` repeats of a physical key held since XKeyDown, then its release.
void XRepeatKey(Key key, int repeats, XRepeat how);

// A window of its own with a control whose list pops up: a field's completions (as file names in a
// file dialog; typing "a" shows them, and they keep showing while more "a" follow), a combo box's list,
// or a menu popped from a button. The list counts the key presses that reach it.
class PopupList {
public:
    enum class Kind { Completions, ComboBox, Menu };
    explicit PopupList(Kind kind);
    ~PopupList();
    // The keyboard to the control.
    void Focus();
    // Pops the list up, the keyboard still in the control's window; for the completions, types "a".
    void Open();
    bool Shown() const;
    int KeyPressesReached() const;
    // Key presses that reached the control's own window.
    int KeyPressesReachedItsWindow() const;

private:
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
};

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
