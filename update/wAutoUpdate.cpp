// The download's progress window.
#include "update/wAutoUpdate.h"

#include "shell/WindowBuild.h"
#include "shell/mCodeBaseGlv.h"
#include "update/cAutoUpdate.h"

namespace {
using namespace layout;

const char* const kTitle = "Downloading ...";

// A fixed 400 by 160 window that cannot be resized, with close and minimize boxes; the controls
// below lie between 20 and 380 across.
const WindowLayout kWindowLayout = {
    Width(400), Height(160),
    MinWidth(64), MinHeight(64),
    MaxWidth(32000), MaxHeight(32000),
    Placement(0),
    Frame(8),
    Title(kTitle),
    Visible(true),
    Resizeable(false), LiveResize(true),
    CloseButton(true),
    MinimizeButton(true),
    MaximizeButton(false),
    FullScreen(false),
    MenuBarVisible(true),
    HasBackColor(false),
    Composite(false),
    MacProcID(0),
};
}  // namespace

std::shared_ptr<wAutoUpdate> wAutoUpdate::Instance() { return WindowInstance<wAutoUpdate>(); }

void wAutoUpdate::Layout() { ApplyLayout(*this, kWindowLayout); }

void wAutoUpdate::CreateControls() { CreateControls0(); }

void wAutoUpdate::CreateControls0() {
    auto& bar = AddControl<ProgressBar>("pbDownload");
    // Starts at 0 of 100; the first progress event replaces the maximum with the download's total
    // byte count.
    PlaceControl(bar, {20, 70, 360, 20, Locks::LeftTop, 0});
    bar.SetValue(0);
    bar.SetMaximum(100);
    // Named as the window is: what the bar shows the progress of.
    bar.SetAccessibleName(kTitle);

    auto& title = AddControl<Label>("stTitle");
    title.SetTextUnit(0);
    PlaceControl(title, {20, 38, 360, 20, Locks::LeftTop, 1});
    // Empty until sUpdate sets the update's name; the error handlers replace it with "Error: " and
    // a code.
    title.SetText("");
    SetTextStyle(title, {"System", FontStyle::Bold});
    title.SetTextAlign(0);
    title.SetMultiline(false);

    auto& progress = AddControl<Label>("stProgress");
    progress.SetTextUnit(0);
    progress.SetTextSize(10);
    PlaceControl(progress, {20, 92, 360, 20, Locks::LeftTop, 2});
    // Filled with the megabyte line on each progress event.
    progress.SetText("");
    SetTextStyle(progress, {"System"});
    progress.SetTextAlign(0);
    progress.SetMultiline(false);

    auto& cancel = AddControl<PushButton>("btnCancel");
    cancel.SetTextUnit(0);
    // Its right edge matches the bar and labels: 300 + 80 and 20 + 360 both end at 380.
    PlaceControl(cancel, {300, 124, 80, 20, Locks::LeftTop, 3});
    cancel.SetCaption("Cancel");
    cancel.SetDefault(false);
    // Bound to neither Return nor Escape, so only a click stops the download.
    cancel.SetCancel(false);
    SetTextStyle(cancel, {"System"});
    cancel.Action = [this](PushButton& sender) { btnCancel_Action(sender); };
}

ProgressBar& wAutoUpdate::pbDownload() const { return *ControlByName<ProgressBar>("pbDownload"); }
Label& wAutoUpdate::stTitle() const { return *ControlByName<Label>("stTitle"); }
Label& wAutoUpdate::stProgress() const { return *ControlByName<Label>("stProgress"); }
PushButton& wAutoUpdate::btnCancel() const { return *ControlByName<PushButton>("btnCancel"); }

void wAutoUpdate::Event_Open() {
    // A taller button fits the Linux themes' button text.
    if (mCodeBaseGlv::GETpPlatform() == "L") btnCancel().SetHeight(30);
}

void wAutoUpdate::Event_Close() {
    // However the window goes (its close box, the quit command), its download ends with it and leaves
    // no file behind.
    if (Updater) Updater->Close();
}

void wAutoUpdate::btnCancel_Action(PushButton&) {
    // Stops the transfer before the window closes; a window with no checker associated skips this.
    if (Updater) Updater->Close();
    Close();
}

// Takes shared ownership, so the checker outlives the pointer made in sCheckForUpdates for as long
// as this window holds it.
void wAutoUpdate::Associate(std::shared_ptr<cAutoUpdate> updater) { Updater = std::move(updater); }
