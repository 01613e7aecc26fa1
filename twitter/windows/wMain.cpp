// The main window: compose, count, choose a picture, send.
#include "twitter/windows/wMain.h"

#include "framework/Dialogs.h"
#include "framework/Files.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "kit/FileOps.h"
#include "shell/Kestrune.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodebaseStd.h"
#include "shell/mMenu.h"
#include "twitter/OAuthUtil.h"

const char* const wMain::pPicPathDefault = "No Picture Selected ...";

namespace {
const Color kBlack(0x000000);
const Color kWhite(0xFFFFFF);
const Color kLightGrey(0xCCCCCC);
const char* const kIdleTitle = "Update Twitter Status";

void LockAll(Control& c) {
    c.SetLockLeft(true);
    c.SetLockTop(true);
    c.SetLockRight(true);
    c.SetLockBottom(true);
}

void LockLeftTop(Control& c) {
    c.SetLockLeft(true);
    c.SetLockTop(true);
    c.SetLockRight(false);
    c.SetLockBottom(false);
}

void Place(Control& c, int left, int top, int width, int height) {
    c.SetLeft(left);
    c.SetTop(top);
    c.SetWidth(width);
    c.SetHeight(height);
}

void PlainFont(Control& c, const std::string& font) {
    c.SetTextFont(font);
    c.SetTextSize(0);
    c.SetBold(false);
    c.SetItalic(false);
    c.SetUnderline(false);
    c.SetTextColor(kBlack);
}
}  // namespace

void wMain::Layout() {
    SetMenuBar(mMenu::Instance());
    SetWidth(558);
    SetHeight(189);
    SetMinWidth(558);
    SetMinHeight(189);
    SetMaxWidth(558);
    SetMaxHeight(189);
    SetResizeable(false);
    SetLiveResize(false);
    SetPlacement(2);
    SetFrame(0);
    SetTitle(kIdleTitle);
    SetCloseButton(true);
    SetMinimizeButton(true);
    SetMaximizeButton(false);
    SetFullScreen(false);
    SetMenuBarVisible(true);
    SetHasBackColor(false);
    SetComposite(false);
    SetMacProcID(0);
    SetVisible(true);
}

void wMain::CreateControls() { CreateControls0(); }

void wMain::CreateControls0() {
    auto& rr = AddControl<RoundRectangle>("rrMessage");
    Place(rr, 20, 16, 460, 94);
    rr.SetFillColor(kWhite);
    rr.SetBorderWidth(2);
    rr.SetBorderColor(kLightGrey);
    rr.SetOvalWidth(32);
    rr.SetOvalHeight(32);
    rr.SetTabIndex(0);
    rr.SetVisible(true);
    rr.SetEnabled(true);
    rr.SetAutoDeactivate(true);
    LockAll(rr);

    auto& txt = AddControl<TextArea>("txtMessage", &rr);
    txt.SetTextUnit(0);
    Place(txt, 34, 50, 432, 49);
    txt.SetLimitText(1000);
    txt.SetMultiline(true);
    txt.SetHasBorder(false);
    txt.SetScrollbarVertical(false);
    txt.SetScrollbarHorizontal(false);
    txt.SetUseFocusRing(false);
    txt.SetStyled(false);
    PlainFont(txt, "System");
    txt.SetBackColor(kWhite);
    txt.SetAlignment(0);
    txt.SetHideSelection(true);
    txt.SetAcceptTabs(false);
    txt.SetReadOnly(false);
    txt.SetTabIndex(0);
    txt.SetTabStop(true);
    txt.SetVisible(true);
    txt.SetEnabled(true);
    txt.SetAutoDeactivate(true);
    LockAll(txt);
    txt.TextChange = [this](TextArea& sender) { txtMessage_TextChange(sender); };

    auto& user = AddControl<Label>("sttUserName", &rr);
    user.SetTextUnit(0);
    Place(user, 34, 18, 432, 20);
    user.SetText("");
    PlainFont(user, "SmallSystem");
    user.SetBold(true);
    user.SetTextAlign(1);
    user.SetMultiline(false);
    user.SetTransparent(true);
    user.SetSelectable(false);
    user.SetTabIndex(1);
    user.SetVisible(true);
    user.SetEnabled(true);
    user.SetAutoDeactivate(true);
    LockLeftTop(user);

    auto& send = AddControl<PushButton>("PushButton1");
    send.SetTextUnit(0);
    Place(send, 400, 149, 80, 20);
    send.SetCaption("Send");
    send.SetHelpTag("Send My Tweet");
    send.SetDefault(true);
    send.SetCancel(false);
    send.SetButtonStyle(0);
    PlainFont(send, "System");
    send.SetTabIndex(3);
    send.SetTabStop(true);
    send.SetVisible(true);
    send.SetEnabled(true);
    send.SetAutoDeactivate(true);
    LockLeftTop(send);
    send.Action = [this](PushButton& sender) { PushButton1_Action(sender); };

    auto& can = AddControl<Canvas>("can1");
    can.SetBackdrop(as_vert());
    Place(can, 492, 16, 46, 164);
    can.SetAcceptFocus(false);
    can.SetAcceptTabs(false);
    can.SetTabStop(false);
    can.SetDoubleBuffer(false);
    can.SetEraseBackground(true);
    can.SetTabIndex(5);
    can.SetVisible(true);
    can.SetEnabled(true);
    can.SetAutoDeactivate(true);
    can.SetLockLeft(false);
    can.SetLockTop(false);
    can.SetLockRight(false);
    can.SetLockBottom(false);
    can.DoubleClick = [this](Canvas& sender, int x, int y) { can1_DoubleClick(sender, x, y); };

    auto& tim = AddControl<Timer>("timCheckUpdates");
    tim.SetMode(1);
    tim.SetPeriod(3000);
    tim.Action = [this](Timer& sender) { timCheckUpdates_Action(sender); };

    auto& pic = AddControl<PushButton>("pbPic");
    pic.SetTextUnit(0);
    Place(pic, 308, 149, 80, 20);
    pic.SetCaption("Picture");
    pic.SetHelpTag("Select Picture");
    pic.SetDefault(false);
    pic.SetCancel(false);
    pic.SetButtonStyle(0);
    PlainFont(pic, "System");
    pic.SetTabIndex(7);
    pic.SetTabStop(true);
    pic.SetVisible(true);
    pic.SetEnabled(true);
    pic.SetAutoDeactivate(true);
    LockLeftTop(pic);
    pic.Action = [this](PushButton& sender) { pbPic_Action(sender); };

    auto& path = AddControl<Label>("sttPicPath");
    path.SetTextUnit(0);
    Place(path, 20, 119, 460, 25);
    path.SetText("");
    PlainFont(path, "SmallSystem");
    path.SetItalic(true);
    path.SetTextAlign(0);
    path.SetMultiline(true);
    path.SetTransparent(true);
    path.SetSelectable(false);
    path.SetTabIndex(8);
    path.SetVisible(true);
    path.SetEnabled(true);
    path.SetAutoDeactivate(true);
    LockLeftTop(path);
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
    if (Len(App().pTwitUserName) > 0) sttUserName().SetText(Uppercase(App().pTwitUserName));
}

void wMain::Event_Close() {
    sSetWindowPosition();
    mCodebaseStd::sFXWindowTransition("Flip", "Left", 1, 0, *this);
    Quit(0);
}

void wMain::sGetWindowPosition() { WindowPlacement::Restore(*this, pWindowName); }

void wMain::sSetWindowPosition() { WindowPlacement::Store(*this, pWindowName, 90); }

void wMain::txtMessage_TextChange(TextArea& sender) {
    int64_t n = Len(sender.Text());
    if (n < 1)
        SetTitle(kIdleTitle);
    else
        SetTitle("Tweeting:  " + Str(140 - n) + " Characters Remaining");
}

void wMain::PushButton1_Action(PushButton&) {
    const std::string text = txtMessage().Text();
    int64_t n = Len(text);
    if (n == 0) return;
    if (n > 140) {
        mCodebaseStd::sDisplayWarningMessage("140 Characters Only Please ...");
        return;
    }
    std::string message = n > 123 ? text : text + " - " + App().pTrailer;

    OAuthUtil::TweetOutcome outcome = OAuthUtil::DoTweet(message, mFile, 1);
    if (!outcome.sent) {
        // Keep what the user wrote and chose, so nothing is lost to a failed post.
        mCodebaseStd::sDisplayWarningMessage("Your Update Was Not Sent ..." + EndOfLine + outcome.reason);
        return;
    }
    txtMessage().SetText("");
    sttPicPath().SetText(pPicPathDefault);
    mFile = nullptr;
}

void wMain::pbPic_Action(PushButton&) {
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
