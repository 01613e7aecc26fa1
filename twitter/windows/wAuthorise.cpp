// The authorisation window: request token, Twitter's page in a web view, PIN, access token.
#include "twitter/windows/wAuthorise.h"

#include "framework/System.h"
#include "framework/Text.h"
#include "kit/WebPageSource.h"
#include "shell/Kestrune.h"
#include "shell/WindowBuild.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodebaseStd.h"
#include "twitter/CredentialsFile.h"
#include "twitter/OAuthUtil.h"
#include "twitter/windows/wMain.h"

namespace {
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
// Used by the count label, so the tick number sits against the right edge of its narrow 25-pixel
// box.
const int kRight = 2;

// The exchange's state, kept in labels below the visible area.
const LabelRow kTokenLabels[] = {
    {"sttRequestToken", {363, 559, 424, 16, Locks::LeftTop}, {"System"}, "RT", kLeft},
    {"sttRequestTokenSecret", {363, 587, 424, 16, Locks::LeftTop}, {"System"}, "RTS", kLeft},
    {"sttAccessTokenSecret", {363, 641, 424, 16, Locks::LeftTop}, {"System"}, "ATS", kLeft},
    {"sttAccessToken", {363, 613, 424, 16, Locks::LeftTop}, {"System"}, "AT", kLeft},
};
// Shows how many timer ticks have passed without a usable request token; sDisplayAPIPage clears it
// once the page is loaded.
const LabelRow kCountLabel = {"sttCount", {799, 461, 25, 20, Locks::LeftTop}, {"System"}, "0", kRight};
const LabelRow kInfoLabel = {
    "sttInfo", {20, 461, 767, 20, Locks::LeftTop}, {"System"}, "Please Wait ... Accessing the Twitter API Page ...",
    kLeft};

// A token counts as obtained from this length on; the labels' placeholders are shorter.
const int64_t kTokenMinLength = 5;
// The placeholders "RT", "RTS", "AT" and "ATS" are 2 or 3 characters, below 5, so a label still
// holding one counts as empty. TakeTokenFields writes "" for an unusable reply, which also fails
// here with length 0.
bool HasToken(const Label& label) { return Len(label.Text()) >= kTokenMinLength; }
}  // namespace

std::shared_ptr<wAuthorise> wAuthorise::Instance() { return WindowInstance<wAuthorise>(); }

void wAuthorise::Layout() { ApplyLayout(*this, kWindowLayout); }

void wAuthorise::CreateControls() { CreateControls0(); }

void wAuthorise::CreateControls0() {
    // The web view is placed inside this panel, so the panel's Locks::All applies to the view as
    // well.
    auto& rr = AddPanel(*this, "RoundRectangle1", {20, 14, 814, 435, Locks::All});

    // Building the view registers its own Edit actions on this window.
    auto& view = AddControl<HTMLViewer>("hv", &rr);
    PlaceControl(view, {31, 22, 794, 418, Locks::All, 0});
    // Every finished page load comes here, including the authorisation page itself before any PIN
    // is shown.
    view.DocumentComplete = [this](HTMLViewer& sender, const std::string& url) { hv_DocumentComplete(sender, url); };

    // Hidden because they only carry state; their y positions of 559 to 641 also lie below the
    // 501-pixel window.
    for (const LabelRow& row : kTokenLabels) AddLabel(*this, row).SetVisible(false);

    auto& tim = AddControl<Timer>("timDisplayAPIPage");
    // A period of 1000 ms, so sDisplayAPIPage runs about once a second until pComplete_ is set.
    tim.SetPeriod(1000);
    tim.SetMode(2);
    tim.Action = [this](Timer& sender) { timDisplayAPIPage_Action(sender); };

    AddLabel(*this, kCountLabel);
    AddLabel(*this, kInfoLabel);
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

// RequestToken's Perform returns before the reply fields are read, so the labels hold the tokens,
// or "" after a failed or refused reply, by the time this returns. With "" in them HasToken stays
// false, and the timer only keeps counting.
void wAuthorise::sSetup() {
    OAuthUtil::RequestToken();
    sttRequestToken().SetText(OAuthUtil::gOAuth_Request_Token);
    sttRequestTokenSecret().SetText(OAuthUtil::gOAuth_Request_Token_Secret);
}

void wAuthorise::timDisplayAPIPage_Action(Timer&) { sDisplayAPIPage(); }

void wAuthorise::sDisplayAPIPage() {
    // Both labels must pass HasToken; one token without its secret is not enough to open the page.
    const bool ready = HasToken(sttRequestToken()) && HasToken(sttRequestTokenSecret());
    if (ready && !pComplete_) {
        // Built from the global token, which sSetup also copied into sttRequestToken, so it is the
        // same value the check above tested.
        hv().LoadURL(OAuthUtil::TwitterApiBase() + "/oauth/authorize?oauth_token=" + OAuthUtil::gOAuth_Request_Token);
        hv().Refresh(true);
        // Set before the modal box, so ticks arriving meanwhile do nothing.
        pComplete_ = true;
        sttInfo().SetText("Please Provide your Twitter Credentials ...");
        sttCount().SetText("");
        mCodebaseStd::sDisplayWarningMessage("Authorisation Details Not Found ..." + Chr(13) +
                                             "Please Authorise Kestrune to Post to Twitter ...");
    } else if (!pComplete_) {
        // While not ready, each tick raises the count: after three ticks without a token the label
        // reads "3".
        ++pCount_;
        sttCount().SetText(Str(pCount_));
    }
}

void wAuthorise::hv_DocumentComplete(HTMLViewer& sender, const std::string&) {
    std::string source;
    // Without a main frame or data source the source stays "", and GetOAuthPin is given an empty
    // page.
    if (auto frame = mainFrameMBS(sender)) {
        if (auto data = frame->dataSource()) source = data->data();
    }
    std::string pin = OAuthUtil::GetOAuthPin(source);
    // A page with no PIN text returns here and leaves the verifier and access tokens unchanged, so
    // ordinary page loads are harmless.
    if (pin.empty()) return;

    OAuthUtil::gOAuth_Verifier = pin;
    // Signs with the request-token secret and sends the verifier. Afterwards the access-token
    // globals and screen name hold the reply's values, or "" if the reply was unusable.
    OAuthUtil::AccessToken();
    sttAccessToken().SetText(OAuthUtil::gOAuth_Access_Token);
    sttAccessTokenSecret().SetText(OAuthUtil::gOAuth_Access_Token_Secret);
    // Read by wMain's Event_Open, which shows it in capitals.
    App().pTwitUserName = OAuthUtil::gScreen_Name;
}

void wAuthorise::Event_Close() {
    sSetWindowPosition();
    mCodebaseStd::sFXWindowTransition("Flip", "Left", 1, 0, *this);
    // Whatever page the user stopped on, the credentials are written and the main window shown
    // only when both access labels pass HasToken. Closing before a valid PIN quits the application
    // instead.
    if (HasToken(sttAccessToken()) && HasToken(sttAccessTokenSecret())) {
        CredentialsFile::Write();
        NewWindow<wMain>()->Show();
    } else {
        Quit(0);
    }
}
