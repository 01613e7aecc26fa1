// The About window: name, sub-name, version line, copyright, one instance at a time.
#include "shell/wAbout.h"

#include "shell/WindowBuild.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mMenu.h"
#include "shell/mProgramInfo.h"

// WindowInstance hands back the open About window or a new one, which keeps it to one at a time.
std::shared_ptr<wAbout> wAbout::Instance() { return WindowInstance<wAbout>(); }

namespace {
using namespace layout;

// Fixed size, close button only; its place always comes from Open. Layout sets the shared menu bar
// before these.
const WindowLayout kWindowLayout = {
    Placement(0),
    Width(260),
    Height(160),
    MinWidth(260),
    MinHeight(160),
    MaxWidth(260),
    MaxHeight(160),
    Frame(0),
    Composite(false),
    HasBackColor(false),
    BackColor(Color(0xFFFFFF)),
    Title("About"),
    Visible(true),
    FullScreen(false),
    MenuBarVisible(true),
    CloseButton(true),
    Resizeable(false),
    LiveResize(false),
    MaximizeButton(false),
    MinimizeButton(false),
    MacProcID(0),
};

// In creation order, not the order shown top to bottom.
const LabelRow kLabels[] = {
    {"sttCopyright", {20, 89, 220, 20, Locks::LeftTop, 22}, {"SmallSystem"}, MakerInfo::kCopyrightNotice},
    {"sttVersion", {20, 64, 185, 20, Locks::LeftTop, 23}, {"SmallSystem"}, "Version"},
    {"sttProgramSubName", {20, 39, 220, 20, Locks::LeftTop, 24}, {"SmallSystem"}, "SubName"},
    {"sttProgramName", {20, 14, 185, 20, Locks::LeftTop, 25}, {"System", FontStyle::Bold, Color(0x000080)}, "Name"},
    {"sttARR", {20, 114, 185, 20, Locks::LeftTop, 27}, {"SmallSystem"}, "All Rights Reserved"},
};
}  // namespace

// The shared menu bar is set before the layout is applied.
void wAbout::Layout() {
    SetMenuBar(mMenu::Instance());
    ApplyLayout(*this, kWindowLayout);
}

void wAbout::CreateControls() { CreateControls0(); }

// Labels are added in kLabels order; their top values 14, 39, 64, 89 and 114 put them 25 apart on
// screen, with the name first.
void wAbout::CreateControls0() {
    for (const LabelRow& row : kLabels) AddLabel(*this, row);
}

// Each accessor looks up its label by the name given in kLabels and dereferences the result, so it
// must only be called after CreateControls has added the labels.
Label& wAbout::sttCopyright() const { return *ControlByName<Label>("sttCopyright"); }
Label& wAbout::sttVersion() const { return *ControlByName<Label>("sttVersion"); }
Label& wAbout::sttProgramSubName() const { return *ControlByName<Label>("sttProgramSubName"); }
Label& wAbout::sttProgramName() const { return *ControlByName<Label>("sttProgramName"); }
Label& wAbout::sttARR() const { return *ControlByName<Label>("sttARR"); }

// Restores the saved place first, then fills the labels; version 2.1.0 on Linux gives "2.1.0 -
// Linux - 160211_2300".
void wAbout::Event_Open() {
    sGetWindowPosition();
    std::string platformWord = "...";
    sttProgramName().SetText(mProgramInfo::GETpProgramName());
    sttProgramSubName().SetText(mProgramInfo::GETpProgramSubName());
    // Three separate checks of which at most one matches; with no platform letter set, the word
    // stays "...".
    if (mCodeBaseGlv::GETpPlatform() == "M") platformWord = "Macintosh";
    if (mCodeBaseGlv::GETpPlatform() == "W") platformWord = "Windows";
    if (mCodeBaseGlv::GETpPlatform() == "L") platformWord = "Linux";
    sttVersion().SetText(mProgramInfo::GETpProgramVersion() + " - " + platformWord + " - " +
                         mProgramInfo::GETpProgramBuild());
}

// Saves the place on close so that the next Open restores it.
void wAbout::Event_Close() { sSetWindowPosition(); }

// pWindowName "About" is the cache key that Restore and Store share.
void wAbout::sGetWindowPosition() { WindowPlacement::Restore(*this, pWindowName); }

// The transparency stored for this window is always 100.
void wAbout::sSetWindowPosition() { WindowPlacement::Store(*this, pWindowName, 100); }
