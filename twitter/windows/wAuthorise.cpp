// The authorisation window: request token, Twitter's page in a web view, PIN, access token.
#include "twitter/windows/wAuthorise.h"

#include "framework/System.h"
#include "framework/Text.h"
#include "framework/WindowLayout.h"
#include "kit/WebPageSource.h"
#include "shell/Kestrune.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodebaseStd.h"
#include "twitter/CredentialsFile.h"
#include "twitter/OAuthUtil.h"
#include "twitter/windows/wMain.h"

namespace {
const Color kWhite(0xFFFFFF);
const Color kLightGrey(0xCCCCCC);
// The tokens count as obtained from this length on; the labels' placeholders are shorter.
const int64_t kTokenMinLength = 5;

using namespace layout;

// Fixed size, close button only. No menu bar of its own.
const WindowLayout kWindowLayout = {
    Width(854), Height(501),
    MinWidth(854), MinHeight(501),
    MaxWidth(854), MaxHeight(501),
    Placement(0),
    Frame(0),
    Composite(true),
    HasBackColor(false),
    Title("Authorise Kestrune to Post to Your Twitter Account"),
    Visible(true),
    FullScreen(false),
    MenuBarVisible(true),
    CloseButton(true),
    Resizeable(false),
    LiveResize(false),
    MaximizeButton(false),
    MinimizeButton(false),
};

// Alignment codes of the labels.
const int kLeft = 0;
const int kRight = 2;

Label& AddLabel(Window& w, const std::string& name, const ControlPlace& place, const std::string& text, int align) {
    auto& l = w.AddControl<Label>(name);
    l.SetTextUnit(0);
    PlaceControl(l, place);
    l.SetText(text);
    SetTextStyle(l, {"System"});
    l.SetSelectable(false);
    l.SetMultiline(false);
    l.SetTransparent(false);
    l.SetTextAlign(align);
    return l;
}
}  // namespace

std::shared_ptr<wAuthorise> wAuthorise::Instance() {
    if (auto existing = ImplicitWindow<wAuthorise>()) return existing;
    auto w = std::make_shared<wAuthorise>();
    w->Constructor();
    return w;
}

void wAuthorise::Layout() { ApplyLayout(*this, kWindowLayout); }

void wAuthorise::CreateControls() { CreateControls0(); }

void wAuthorise::CreateControls0() {
    auto& rr = AddControl<RoundRectangle>("RoundRectangle1");
    PlaceControl(rr, {20, 14, 814, 435, Locks::All});
    rr.SetOvalWidth(32);
    rr.SetOvalHeight(32);
    rr.SetBorderWidth(2);
    rr.SetBorderColor(kLightGrey);
    rr.SetFillColor(kWhite);

    // Building the view registers its own Edit actions on this window.
    auto& view = AddControl<HTMLViewer>("hv", &rr);
    PlaceControl(view, {31, 22, 794, 418, Locks::All, 0});
    view.DocumentComplete = [this](HTMLViewer& sender, const std::string& url) { hv_DocumentComplete(sender, url); };

    // The exchange's state, kept in labels below the visible area.
    AddLabel(*this, "sttRequestToken", {363, 559, 424, 16, Locks::LeftTop}, "RT", kLeft).SetVisible(false);
    AddLabel(*this, "sttRequestTokenSecret", {363, 587, 424, 16, Locks::LeftTop}, "RTS", kLeft).SetVisible(false);
    AddLabel(*this, "sttAccessTokenSecret", {363, 641, 424, 16, Locks::LeftTop}, "ATS", kLeft).SetVisible(false);
    AddLabel(*this, "sttAccessToken", {363, 613, 424, 16, Locks::LeftTop}, "AT", kLeft).SetVisible(false);

    auto& tim = AddControl<Timer>("timDisplayAPIPage");
    tim.SetPeriod(1000);
    tim.SetMode(2);
    tim.Action = [this](Timer& sender) { timDisplayAPIPage_Action(sender); };

    AddLabel(*this, "sttCount", {799, 461, 25, 20, Locks::LeftTop}, "0", kRight);
    AddLabel(*this, "sttInfo", {20, 461, 767, 20, Locks::LeftTop}, "Please Wait ... Accessing the Twitter API Page ...",
             kLeft);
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
