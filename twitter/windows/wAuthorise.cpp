// The authorisation window: request token, Twitter's page in a web view, PIN, access token.
#include "twitter/windows/wAuthorise.h"

#include "framework/System.h"
#include "framework/Text.h"
#include "kit/WebPageSource.h"
#include "shell/Kestrune.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodebaseStd.h"
#include "twitter/CredentialsFile.h"
#include "twitter/OAuthUtil.h"
#include "twitter/windows/wMain.h"

namespace {
const Color kBlack(0x000000);
const Color kWhite(0xFFFFFF);
const Color kLightGrey(0xCCCCCC);
// The tokens count as obtained from this length on; the labels' placeholders are shorter.
const int64_t kTokenMinLength = 5;

void Place(Control& c, int left, int top, int width, int height) {
    c.SetLeft(left);
    c.SetTop(top);
    c.SetWidth(width);
    c.SetHeight(height);
}

void LockAll(Control& c) {
    c.SetLockLeft(true);
    c.SetLockTop(true);
    c.SetLockRight(true);
    c.SetLockBottom(true);
}

Label& AddLabel(Window& w, const std::string& name, int left, int top, int width, int height,
                const std::string& text, bool visible, int align) {
    auto& l = w.AddControl<Label>(name);
    l.SetTextUnit(0);
    Place(l, left, top, width, height);
    l.SetText(text);
    l.SetTextFont("System");
    l.SetTextSize(0);
    l.SetBold(false);
    l.SetItalic(false);
    l.SetUnderline(false);
    l.SetTextColor(kBlack);
    l.SetSelectable(false);
    l.SetMultiline(false);
    l.SetTransparent(false);
    l.SetEnabled(true);
    l.SetTextAlign(align);
    l.SetLockLeft(true);
    l.SetLockTop(true);
    l.SetLockRight(false);
    l.SetLockBottom(false);
    l.SetVisible(visible);
    return l;
}
}  // namespace

std::shared_ptr<wAuthorise> wAuthorise::Instance() {
    if (auto existing = ImplicitWindow<wAuthorise>()) return existing;
    auto w = std::make_shared<wAuthorise>();
    w->Constructor();
    return w;
}

void wAuthorise::Layout() {
    SetWidth(854);
    SetHeight(501);
    SetMinWidth(854);
    SetMinHeight(501);
    SetMaxWidth(854);
    SetMaxHeight(501);
    SetPlacement(0);
    SetFrame(0);
    SetComposite(true);
    SetHasBackColor(false);
    SetTitle("Authorise Kestrune to Post to Your Twitter Account");
    SetFullScreen(false);
    SetMenuBarVisible(true);
    SetCloseButton(true);
    SetResizeable(false);
    SetLiveResize(false);
    SetMaximizeButton(false);
    SetMinimizeButton(false);
    SetVisible(true);
}

void wAuthorise::CreateControls() { CreateControls0(); }

void wAuthorise::CreateControls0() {
    auto& rr = AddControl<RoundRectangle>("RoundRectangle1");
    Place(rr, 20, 14, 814, 435);
    rr.SetOvalWidth(32);
    rr.SetOvalHeight(32);
    rr.SetBorderWidth(2);
    rr.SetBorderColor(kLightGrey);
    rr.SetFillColor(kWhite);
    LockAll(rr);

    // Building the view registers its own Edit actions on this window.
    auto& view = AddControl<HTMLViewer>("hv", &rr);
    Place(view, 31, 22, 794, 418);
    LockAll(view);
    view.SetTabIndex(0);
    view.DocumentComplete = [this](HTMLViewer& sender, const std::string& url) { hv_DocumentComplete(sender, url); };

    AddLabel(*this, "sttRequestToken", 363, 559, 424, 16, "RT", false, 0);
    AddLabel(*this, "sttRequestTokenSecret", 363, 587, 424, 16, "RTS", false, 0);
    AddLabel(*this, "sttAccessTokenSecret", 363, 641, 424, 16, "ATS", false, 0);
    AddLabel(*this, "sttAccessToken", 363, 613, 424, 16, "AT", false, 0);

    auto& tim = AddControl<Timer>("timDisplayAPIPage");
    tim.SetPeriod(1000);
    tim.SetMode(2);
    tim.Action = [this](Timer& sender) { timDisplayAPIPage_Action(sender); };

    AddLabel(*this, "sttCount", 799, 461, 25, 20, "0", true, 2);  // right-aligned
    AddLabel(*this, "sttInfo", 20, 461, 767, 20, "Please Wait ... Accessing the Twitter API Page ...", true, 0);
}

RoundRectangle& wAuthorise::RoundRectangle1() const { return *ControlByName<RoundRectangle>("RoundRectangle1"); }
HTMLViewer& wAuthorise::hv() const { return *ControlByName<HTMLViewer>("hv"); }
Label& wAuthorise::sttRequestToken() const { return *ControlByName<Label>("sttRequestToken"); }
Label& wAuthorise::sttRequestTokenSecret() const { return *ControlByName<Label>("sttRequestTokenSecret"); }
Label& wAuthorise::sttAccessTokenSecret() const { return *ControlByName<Label>("sttAccessTokenSecret"); }
Label& wAuthorise::sttAccessToken() const { return *ControlByName<Label>("sttAccessToken"); }
Timer& wAuthorise::timDisplayAPIPage() const { return *ControlByName<Timer>("timDisplayAPIPage"); }
Label& wAuthorise::sttCount() const { return *ControlByName<Label>("sttCount"); }
Label& wAuthorise::sttInfo() const { return *ControlByName<Label>("sttInfo"); }

void wAuthorise::Event_Open() {
    sGetWindowPosition();
    sSetup();
}

void wAuthorise::sGetWindowPosition() { WindowPlacement::Restore(*this, pWindowName); }

void wAuthorise::sSetWindowPosition() { WindowPlacement::Store(*this, pWindowName, 100); }

void wAuthorise::sSetup() {
    OAuthUtil::RequestToken();
    sttRequestToken().SetText(OAuthUtil::gOAuth_Request_Token);
    sttRequestTokenSecret().SetText(OAuthUtil::gOAuth_Request_Token_Secret);
}

void wAuthorise::timDisplayAPIPage_Action(Timer&) { sDisplayAPIPage(); }

void wAuthorise::sDisplayAPIPage() {
    bool ready = Len(sttRequestToken().Text()) >= kTokenMinLength &&
                 Len(sttRequestTokenSecret().Text()) >= kTokenMinLength;
    if (ready && !pComplete_) {
        hv().LoadURL(OAuthUtil::TwitterApiBase() + "/oauth/authorize?oauth_token=" + OAuthUtil::gOAuth_Request_Token);
        hv().Refresh(true);
        // Set before the modal box, so ticks arriving meanwhile do nothing.
        pComplete_ = true;
        sttInfo().SetText("Please Provide your Twitter Credentials ...");
        sttCount().SetText("");
        mCodebaseStd::sDisplayWarningMessage("Authorisation Details Not Found ..." + Chr(13) +
                                             "Please Authorise Kestrune to Post to Twitter ...");
    } else if (!pComplete_) {
        ++pCount_;
        sttCount().SetText(Str(pCount_));
    }
}

void wAuthorise::hv_DocumentComplete(HTMLViewer& sender, const std::string&) {
    std::string source;
    if (auto frame = mainFrameMBS(sender)) {
        if (auto data = frame->dataSource()) source = data->data();
    }
    std::string pin = OAuthUtil::GetOAuthPin(source);
    if (pin.empty()) return;

    OAuthUtil::gOAuth_Verifier = pin;
    OAuthUtil::AccessToken();
    sttAccessToken().SetText(OAuthUtil::gOAuth_Access_Token);
    sttAccessTokenSecret().SetText(OAuthUtil::gOAuth_Access_Token_Secret);
    App().pTwitUserName = OAuthUtil::gScreen_Name;
}

void wAuthorise::Event_Close() {
    sSetWindowPosition();
    mCodebaseStd::sFXWindowTransition("Flip", "Left", 1, 0, *this);
    if (Len(sttAccessToken().Text()) >= kTokenMinLength && Len(sttAccessTokenSecret().Text()) >= kTokenMinLength) {
        CredentialsFile::Write();
        auto main = std::make_shared<wMain>();
        main->Constructor();
        main->Show();
    } else {
        Quit(0);
    }
}
