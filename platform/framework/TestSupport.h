#pragma once
// Test seams of the framework. In test mode modal dialogs never block: they record what they showed
// and take one-shot preset answers; ShowURL, Beep, Quit and the system log are recorded. Only tests
// include this header.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FolderItem;
class Control;
class Timer;
class Window;

namespace fwtest {

// Creates the Qt application for tests (offscreen platform) if there is none, and turns test mode on.
void InitTestApplication();
void EnableTestMode();
// Forgets every recording and preset answer.
void Reset();

struct ShownDialog {
    std::string kind;  // "message", "save", "open"
    int icon = 0;
    std::string title, message, explanation;
    std::string actionCaption, cancelCaption;
    bool cancelVisible = false;
    std::string parentTitle;  // ShowModalWithin: the parent window's title; "" for ShowModal
    std::string prompt, suggestedFileName, initialDirectory, filter;  // file dialogs
    std::vector<std::string> nameFilters;  // open dialog: the patterns it offers; empty = any file
};
const std::vector<ShownDialog>& ShownDialogs();

enum class Answer { Action, Cancel, Alternate };
// The answer of the next MessageDialog (default when none is preset: Action).
void SetNextAnswer(Answer answer);
// The file the next open or save dialog returns; nil = the user cancels (the default).
void SetNextFile(std::shared_ptr<FolderItem> file);
// Called while a dialog is "open", before it returns (lets a test look at the state at that moment).
void SetDialogHook(std::function<void(const ShownDialog&)> hook);

const std::vector<std::string>& ShownURLs();
int BeepCount();
const std::vector<int>& QuitRequests();
// Every System::DebugLog entry of this process.
const std::vector<std::string>& SystemLog();
// Dock item activity: "caution 15,16", "note 15,16", "update", "reset".
const std::vector<std::string>& DockEvents();

// Fixes the present moment (seconds since 1970 UTC); nullopt returns to the real clock.
void SetClock(std::optional<double> secondsSince1970);

// The user's hand: typing into a text area at its cursor (its limit applies), a double click at x, y
// on a control, choosing a menu item by name in the front window's menu bar (false when there is
// no such item), and the close box of a window.
void TypeText(Control& textArea, const std::string& text);
void DoubleClick(Control& control, int x, int y);
bool ChooseMenuItem(const std::string& itemName);
void ClickCloseBox(Window& window);
// The Qt menu bar a window shows, one line per menu ("&File") and per entry, indented by two
// blanks: its text, then a tab and the key sequence when it has one ("  New\tCtrl+N"), "  -" for a
// separator. "" when the window shows no menu bar.
std::string DescribeMenuBar(const Window& window);

// The control takes the keyboard focus, its window becoming the active one.
void Focus(Control& control);
// Return pressed: it goes to the focused control, and up to its window when the control leaves it.
void PressReturn();
// Selects the whole text of a text area.
void SelectAll(Control& textArea);
// Whether a text area shows its selection: it draws otherwise than with nothing selected.
bool SelectionShows(Control& textArea);

// A message box as the user sees it: built from a dialog's fields as ShowModal builds it, shown,
// laid out and read back.
struct MessageBoxView {
    bool plainText = false;  // both texts shown as plain text: no markup, no links, no pictures
    std::vector<std::string> explanationLines;  // its lines as the box breaks them
};
MessageBoxView ViewMessageBox(const ShownDialog& dialog);

// Whether the timer is counting towards its next Action.
bool TimerCounting(const Timer& timer);

// How often the control was painted while `during` ran.
int PaintsDuring(Control& control, const std::function<void()>& during);

// Runs the event loop for about `milliseconds`.
void ProcessEvents(int milliseconds);
// Runs the event loop until `done` is true or the time is up; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMilliseconds);

}  // namespace fwtest
