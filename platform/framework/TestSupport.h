#pragma once
// Test seams of the framework. In test mode modal dialogs never block: they record what they showed
// and take one-shot preset answers; ShowURL, Beep, Quit and the system log are recorded. Only tests
// include this header.
#include <cstddef>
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

// A message box as the user sees it, read from its own labels and buttons.
struct MessageBoxView {
    bool shown = false;  // a real box was on the screen
    int icon = -1;       // the standard icon it shows: 0 note, 1 caution, 2 stop, 3 question; -1 other
    std::string title, message, explanation;  // the window title and the labels' texts
    // Both labels show their texts character for character: no markup, links or pictures.
    bool plainText = false;
    int messageLines = 0, explanationLines = 0;  // the lines each label shows at its width
    std::vector<std::string> explanationShown;   // the explanation's lines as shown, each the text on it
    // Each label is as high as its lines need and as wide as its widest; the box fits on the screen.
    bool wholeTextShows = false;
    int textRight = 0;  // how far from the box's left edge the widest shown line of either text reaches
    int width = 0;
    std::vector<std::string> buttons;  // captions, left to right
    std::string defaultButton;         // the caption of the button Return presses; "" for none
    std::string focus;  // what has the keyboard: "box", a button's caption, or "" for something else
    bool buttonsEnabled = false;  // every button takes clicks
};

struct ShownDialog {
    std::string kind;  // "message", "save", "open"
    int icon = 0;
    std::string title, message, explanation;
    std::string actionCaption, cancelCaption;
    bool cancelVisible = false;
    std::string parentTitle;  // ShowModalWithin: the parent window's title; "" for ShowModal
    std::string prompt, suggestedFileName, initialDirectory, filter;  // file dialogs
    std::vector<std::string> nameFilters;  // open dialog: the patterns it offers; empty = any file
    MessageBoxView box;  // with ShowMessageBoxes on: the box as it appeared
};
const std::vector<ShownDialog>& ShownDialogs();

enum class Answer { Action, Cancel, Alternate };
// The answer of the next MessageDialog (default when none is preset: Action).
void SetNextAnswer(Answer answer);
// The file the next open or save dialog returns; nil = the user cancels (the default).
void SetNextFile(std::shared_ptr<FolderItem> file);
// Called while a dialog is "open", before it returns (lets a test look at the state at that moment).
void SetDialogHook(std::function<void(const ShownDialog&)> hook);

// Runs once, just before the next database file is created, with its path: what another process
// creating the same file at that moment would do.
void SetBeforeDatabaseCreate(std::function<void(const std::string& path)> hook);

// Runs once, on the calling thread, when HTTPSocket's synchronous Get first receives bytes: what the
// user sees while the program waits for the reply.
void SetOnSynchronousReceive(std::function<void()> hook);

// The `nth` write to a file from now on (1: the next) fails once with `error`, as on a full disk
// that then frees up.
void FailWrite(int nth, int error);
// The next flush of a folder after a file was renamed into it reports `error`.
void FailFolderSync(int error);
// Downloads collect the body into writes of this many bytes (0: their own size), so a test reaches
// the paths of a piece larger than the block with the pieces libcurl hands over.
void SetDownloadBlockBytes(size_t bytes);

// Whether Qt has a global GL share context now (the web view makes it before the first view).
bool HasGlobalShareContext();

const std::vector<std::string>& ShownURLs();
int BeepCount();
const std::vector<int>& QuitRequests();
// Every system log entry of this process, recorded as it is written.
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

// Message dialogs show the real box, and are recorded with what it showed. The dialog hook runs once
// the box is on the screen and active, and may answer it with real input (testing/UserInput.h); a box
// still open after the hook closes with no button pressed (ShowModal gives nil). Off after Reset.
void ShowMessageBoxes(bool on);
// How long a message box that no key or click of the user opened ignores input, its buttons disabled:
// none in tests (after Reset too) unless set here; nullopt: the program's own time.
void SetUnpromptedBoxHold(std::optional<int> milliseconds);
// The message box open now (shown is false when there is none).
MessageBoxView OpenMessageBox();
// One element as assistive technology reads it (QAccessible).
struct AccessibleElement {
    // "alert", "static text", "button", "graphic", "editable text", "progress bar", or Qt's number of
    // another role
    std::string role;
    std::string name;
    std::string description;
    bool hasText = false;  // it offers the text interface
    std::string text;      // the whole text through that interface
};
// An event that told assistive technology of a change (testing/AccessibleEvents.h records them).
struct AccessibleEvent {
    std::string kind;  // "alert", "description changed"
    AccessibleElement element;  // the element that raised it, as it reads then
};
// The open message box first, then every element inside it, depth first; empty when there is none.
std::vector<AccessibleElement> MessageBoxAccessibility();
// The control as assistive technology reads it.
AccessibleElement AccessibleOf(const Control& control);
// The text the control's tooltip shows, as the user reads it.
std::string ShownToolTip(const Control& control);
// The text on the clipboard.
std::string ClipboardText();
// Whether the control has the keyboard focus.
bool HasFocus(const Control& control);
// Whether the busy cursor shows over the program's windows.
bool BusyCursorShown();

// Whether the timer is counting towards its next Action.
bool TimerCounting(const Timer& timer);

// How often the control was painted while `during` ran.
int PaintsDuring(Control& control, const std::function<void()>& during);

// Runs the event loop for about `milliseconds`.
void ProcessEvents(int milliseconds);
// Runs the event loop until `done` is true or the time is up; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMilliseconds);

}  // namespace fwtest
