// The download's progress window.
#include "update/wAutoUpdate.h"

#include "shell/mCodeBaseGlv.h"
#include "update/cAutoUpdate.h"

namespace {
const Color kBlack(0x000000);

void Common(Control& c, int left, int top, int width, int height, int tabIndex) {
    c.SetLeft(left);
    c.SetTop(top);
    c.SetWidth(width);
    c.SetHeight(height);
    c.SetVisible(true);
    c.SetEnabled(true);
    c.SetAutoDeactivate(true);
    c.SetTabStop(true);
    c.SetTabIndex(tabIndex);
    c.SetLockLeft(true);
    c.SetLockTop(true);
    c.SetLockRight(false);
    c.SetLockBottom(false);
    c.SetHelpTag("");
}
}  // namespace

std::shared_ptr<wAutoUpdate> wAutoUpdate::Instance() {
    if (auto existing = ImplicitWindow<wAutoUpdate>()) return existing;
    auto w = std::make_shared<wAutoUpdate>();
    w->Constructor();
    return w;
}

void wAutoUpdate::Layout() {
    SetWidth(400);
    SetHeight(160);
    SetMinWidth(64);
    SetMinHeight(64);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetPlacement(0);
    SetFrame(8);
    SetTitle("Downloading ...");
    SetResizeable(false);
    SetLiveResize(true);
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

void wAutoUpdate::CreateControls() { CreateControls0(); }

void wAutoUpdate::CreateControls0() {
    auto& bar = AddControl<ProgressBar>("pbDownload");
    Common(bar, 20, 70, 360, 20, 0);
    bar.SetMaximum(100);
    bar.SetValue(0);

    auto& title = AddControl<Label>("stTitle");
    title.SetTextUnit(0);
    Common(title, 20, 38, 360, 20, 1);
    title.SetText("");
    title.SetTextFont("System");
    title.SetTextSize(0);
    title.SetBold(true);
    title.SetTextColor(kBlack);
    title.SetTextAlign(0);
    title.SetMultiline(false);

    auto& progress = AddControl<Label>("stProgress");
    progress.SetTextUnit(0);
    progress.SetTextSize(10);
    Common(progress, 20, 92, 360, 20, 2);
    progress.SetText("");
    progress.SetTextFont("System");
    progress.SetBold(false);
    progress.SetTextColor(kBlack);
    progress.SetTextAlign(0);
    progress.SetMultiline(false);

    auto& cancel = AddControl<PushButton>("btnCancel");
    cancel.SetTextUnit(0);
    Common(cancel, 300, 124, 80, 20, 3);
    cancel.SetCaption("Cancel");
    cancel.SetDefault(false);
    cancel.SetCancel(false);
    cancel.SetTextFont("System");
    cancel.SetBold(false);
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

void wAutoUpdate::btnCancel_Action(PushButton&) {
    if (Updater) Updater->Close();
    Close();
}

void wAutoUpdate::Associate(std::shared_ptr<cAutoUpdate> updater) { Updater = std::move(updater); }
