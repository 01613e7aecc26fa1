// The main window: compose, count, choose a picture, send.
#include "twitter/windows/wMain.h"

#include "framework/Dialogs.h"
#include "framework/Files.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "kit/FileOps.h"
#include "shell/Kestrune.h"
#include "shell/WindowBuild.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodebaseStd.h"
#include "shell/mMenu.h"
#include "twitter/OAuthUtil.h"

// Shown whenever no picture is chosen: on opening, after a sent update, and when a choice is
// cancelled or is not a picture.
const char* const wMain::pPicPathDefault = "No Picture Selected ...";

namespace {
const Color kWhite(0xFFFFFF);
// The title while the message is empty; txtMessage_TextChange restores it when the text is
// cleared.
const char* const kIdleTitle = "Update Twitter Status";

// The characters a message of n characters leaves: the count the title shows while typing, and the
// message field's description to a screen reader.
std::string CharactersRemaining(int64_t n) { return Str(140 - n) + " Characters Remaining"; }

using namespace layout;

// Fixed size. Layout sets the shared menu bar before these.
const WindowLayout kWindowLayout = {
    Width(558), Height(189),
    MinWidth(558), MinHeight(189),
    MaxWidth(558), MaxHeight(189),
    Resizeable(false), LiveResize(false),
    Placement(2),
    Frame(0),
    Title(kIdleTitle),
    Visible(true),
    CloseButton(true),
    MinimizeButton(true),
    MaximizeButton(false),
    FullScreen(false),
    MenuBarVisible(true),
    HasBackColor(false),
    Composite(false),
    MacProcID(0),
};

// Placed inside the message panel by CreateControls0; left empty until Event_Open finds a screen
// name.
const LabelRow kUserNameLabel = {"sttUserName", {34, 18, 432, 20, Locks::LeftTop, 1},
                                 {"SmallSystem", FontStyle::Bold}, "", /*align=*/1, /*multiline=*/false,
                                 /*transparent=*/true};
// Multiline so that a long Unix path to the picture wraps instead of being cut off.
const LabelRow kPicPathLabel = {"sttPicPath", {20, 119, 460, 25, Locks::LeftTop, 8},
                                {"SmallSystem", FontStyle::Italic}, "", /*align=*/0, /*multiline=*/true,
                                /*transparent=*/true};

// Send and Picture: plain buttons of style 0 that are never the cancel button.
PushButton& AddButton(Window& w, const std::string& name, const ControlPlace& place, const std::string& caption,
                      const std::string& helpTag, bool isDefault) {
    auto& b = w.AddControl<PushButton>(name);
    b.SetTextUnit(0);
    PlaceControl(b, place);
    b.SetCaption(caption);
    b.SetHelpTag(helpTag);
    b.SetDefault(isDefault);
    b.SetCancel(false);
    b.SetButtonStyle(0);
    SetTextStyle(b, {"System"});
    return b;
}
}  // namespace

void wMain::Layout() {
    SetMenuBar(mMenu::Instance());
    ApplyLayout(*this, kWindowLayout);
}

void wMain::CreateControls() { CreateControls0(); }

void wMain::CreateControls0() {
    auto& rr = AddPanel(*this, "rrMessage", {20, 16, 460, 94, Locks::All, 0});

    auto& txt = AddControl<TextArea>("txtMessage", &rr);
    txt.SetTextUnit(0);
    PlaceControl(txt, {34, 50, 432, 49, Locks::All, 0});
    // The field accepts up to 1000 characters, so more than 140 can be typed. The title then shows
    // a negative count, e.g. 150 characters gives "-10 Characters Remaining", and
    // PushButton1_Action refuses to send.
    txt.SetLimitText(1000);
    txt.SetMultiline(true);
    txt.SetHasBorder(false);
    txt.SetScrollbarVertical(false);
    txt.SetScrollbarHorizontal(false);
    txt.SetUseFocusRing(false);
    txt.SetStyled(false);
    SetTextStyle(txt, {"System"});
    txt.SetBackColor(kWhite);
    txt.SetAlignment(0);
    txt.SetHideSelection(true);
    txt.SetAcceptTabs(false);
    txt.SetReadOnly(false);
    txt.SetAccessibleName("Twitter Status");
    // Matches an empty field: 140 remaining.
    txt.SetAccessibleDescription(CharactersRemaining(0));
    txt.TextChange = [this](TextArea& sender) { txtMessage_TextChange(sender); };

    // Added into the panel, like the text area, so it shares the panel's placement.
    AddLabel(*this, kUserNameLabel, &rr);

    auto& send = AddButton(*this, "PushButton1", {400, 149, 80, 20, Locks::LeftTop, 3}, "Send", "Send My Tweet",
                           /*isDefault=*/true);
    send.Action = [this](PushButton& sender) { PushButton1_Action(sender); };

    auto& can = AddControl<Canvas>("can1");
    can.SetBackdrop(as_vert());
    PlaceControl(can, {492, 16, 46, 164, Locks::None, 5});
    // No tab stop first: the framework gives a control left out of the tab order click focus.
    can.SetTabStop(false);
    can.SetAcceptFocus(false);
    can.SetAcceptTabs(false);
    can.SetDoubleBuffer(false);
    can.SetEraseBackground(true);
    // Named by what its double-click does: the same as Help > Visit Our Website.
    can.SetAccessibleName("Visit Our Website");
    can.DoubleClick = [this](Canvas& sender, int x, int y) { can1_DoubleClick(sender, x, y); };

    auto& tim = AddControl<Timer>("timCheckUpdates");
    tim.SetMode(1);
    // The period is 3000 ms.
    tim.SetPeriod(3000);
    tim.Action = [this](Timer& sender) { timCheckUpdates_Action(sender); };

    auto& pic = AddButton(*this, "pbPic", {308, 149, 80, 20, Locks::LeftTop, 7}, "Picture", "Select Picture",
                          /*isDefault=*/false);
    pic.Action = [this](PushButton& sender) { pbPic_Action(sender); };

    AddLabel(*this, kPicPathLabel);
}

RoundRectangle& wMain::rrMessage() const { return *ControlByName<RoundRectangle>("rrMessage"); }
TextArea& wMain::txtMessage() const { return *ControlByName<TextArea>("txtMessage"); }
Label& wMain::sttUserName() const { return *ControlByName<Label>("sttUserName"); }
PushButton& wMain::PushButton1() const { return *ControlByName<PushButton>("PushButton1"); }
Canvas& wMain::can1() const { return *ControlByName<Canvas>("can1"); }
Timer& wMain::timCheckUpdates() const { return *ControlByName<Timer>("timCheckUpdates"); }
PushButton& wMain::pbPic() const { return *ControlByName<PushButton>("pbPic"); }
Label& wMain::sttPicPath() const { return *ControlByName<Label>("sttPicPath"); }

void wMain::Event_Open() {
    sGetWindowPosition();
    sttPicPath().SetText(pPicPathDefault);
    // Only a non-empty name replaces the label's empty initial text.
    if (Len(App().pTwitUserName) > 0) sttUserName().SetText(Uppercase(App().pTwitUserName));
}

void wMain::Event_Close() {
    sSetWindowPosition();
    mCodebaseStd::sFXWindowTransition("Flip", "Left", 1, 0, *this);
    // Closing the main window ends the application after its position is stored.
    Quit(0);
}

void wMain::sGetWindowPosition() { WindowPlacement::Restore(*this, pWindowName); }

void wMain::sSetWindowPosition() { WindowPlacement::Store(*this, pWindowName, 90); }

void wMain::txtMessage_TextChange(TextArea& sender) {
    int64_t n = Len(sender.Text());
    // An empty field shows the idle title instead of "140 Characters Remaining".
    if (n < 1)
        SetTitle(kIdleTitle);
    else
        SetTitle("Tweeting:  " + CharactersRemaining(n));
    // Updated in both cases, so a screen reader gets the remaining count even when the title is
    // idle.
    sender.SetAccessibleDescription(CharactersRemaining(n));
}

void wMain::PushButton1_Action(PushButton&) {
    const std::string text = txtMessage().Text();
    int64_t n = Len(text);
    // An empty message sends nothing, even when a picture has been chosen.
    if (n == 0) return;
    if (n > 140) {
        mCodebaseStd::sDisplayWarningMessage("140 Characters Only Please ...");
        return;
    }
    // The " - " and trailer are appended only to messages of 123 characters or fewer. A
    // 100-character text is sent as text + " - " + trailer, while a 124-character text is sent
    // unchanged.
    std::string message = n > 123 ? text : text + " - " + App().pTrailer;

    // mFile may be null, and then only the text is posted. Version 1 is the only one
    // GetTwitPicCURL builds an upload for. With a picture, the posted status is TwitPic's returned
    // text and link rather than message itself.
    OAuthUtil::TweetOutcome outcome = OAuthUtil::DoTweet(message, mFile, 1);
    if (!outcome.sent) {
        // Keep what the user wrote and chose, so nothing is lost to a failed post.
        mCodebaseStd::sDisplayWarningMessage("Your Update Was Not Sent ..." + EndOfLine + outcome.reason);
        return;
    }
    // Only a sent update clears the field, the path label and the chosen picture, so the next send
    // starts without a picture.
    txtMessage().SetText("");
    sttPicPath().SetText(pPicPathDefault);
    mFile = nullptr;
}

void wMain::pbPic_Action(PushButton&) {
    // Each click replaces the previous choice; a cancelled dialog leaves mFile null and shows the
    // placeholder.
    mFile = GetOpenFolderItem("ALL");
    if (!mFile) {
        sttPicPath().SetText(pPicPathDefault);
    } else if (IsPictureFileMBS(*mFile)) {
        sttPicPath().SetText(UnixpathMBS(*mFile));
    } else {
        sttPicPath().SetText(pPicPathDefault);
        mFile = nullptr;
    }
}
