// The About window: name, sub-name, version line, copyright, one instance at a time.
#include "shell/wAbout.h"

#include <cstdint>

#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mMenu.h"
#include "shell/mProgramInfo.h"

std::shared_ptr<wAbout> wAbout::Instance() {
    if (std::shared_ptr<wAbout> open = ImplicitWindow<wAbout>()) return open;
    auto w = std::make_shared<wAbout>();
    w->Constructor();
    return w;
}

void wAbout::Layout() {
    SetMenuBar(mMenu::Instance());
    SetPlacement(0);
    SetWidth(260);
    SetHeight(160);
    SetMinWidth(260);
    SetMinHeight(160);
    SetMaxWidth(260);
    SetMaxHeight(160);
    SetFrame(0);
    SetComposite(false);
    SetHasBackColor(false);
    SetBackColor(Color(0xFFFFFF));
    SetTitle("About");
    SetVisible(true);
    SetFullScreen(false);
    SetMenuBarVisible(true);
    SetCloseButton(true);
    SetResizeable(false);
    SetLiveResize(false);
    SetMaximizeButton(false);
    SetMinimizeButton(false);
    SetMacProcID(0);
}

void wAbout::CreateControls() { CreateControls0(); }

namespace {
struct LabelLayout {
    const char* name;
    int left, top, width, height;
    const char* font;
    bool bold;
    uint32_t color;
    std::string text;
    int tabIndex;
};

void BuildLabel(Window& window, const LabelLayout& l) {
    window.AddControl<Label>(l.name);
    Label& label = *window.ControlByName<Label>(l.name);
    label.SetTextUnit(0);
    label.SetLeft(l.left);
    label.SetTop(l.top);
    label.SetWidth(l.width);
    label.SetHeight(l.height);
    label.SetUnderline(false);
    label.SetTextFont(l.font);
    label.SetItalic(false);
    label.SetBold(l.bold);
    label.SetAutoDeactivate(true);
    label.SetHelpTag("");
    label.SetTransparent(false);
    label.SetSelectable(false);
    label.SetVisible(true);
    label.SetEnabled(true);
    label.SetMultiline(false);
    label.SetTextColor(Color(l.color));
    label.SetText(l.text);
    label.SetTextAlign(0);
    label.SetLockBottom(false);
    label.SetLockRight(false);
    label.SetLockTop(true);
    label.SetLockLeft(true);
    label.SetTabIndex(l.tabIndex);
    label.SetTabStop(true);
}
}  // namespace

void wAbout::CreateControls0() {
    // Creation order, not the order shown top to bottom.
    const LabelLayout labels[] = {
        {"sttCopyright", 20, 89, 220, 20, "SmallSystem", false, 0x000000, MakerInfo::kCopyrightNotice, 22},
        {"sttVersion", 20, 64, 185, 20, "SmallSystem", false, 0x000000, "Version", 23},
        {"sttProgramSubName", 20, 39, 220, 20, "SmallSystem", false, 0x000000, "SubName", 24},
        {"sttProgramName", 20, 14, 185, 20, "System", true, 0x000080, "Name", 25},
        {"sttARR", 20, 114, 185, 20, "SmallSystem", false, 0x000000, "All Rights Reserved", 27},
    };
    for (const LabelLayout& l : labels) BuildLabel(*this, l);
}

Label& wAbout::sttCopyright() const { return *ControlByName<Label>("sttCopyright"); }
Label& wAbout::sttVersion() const { return *ControlByName<Label>("sttVersion"); }
Label& wAbout::sttProgramSubName() const { return *ControlByName<Label>("sttProgramSubName"); }
Label& wAbout::sttProgramName() const { return *ControlByName<Label>("sttProgramName"); }
Label& wAbout::sttARR() const { return *ControlByName<Label>("sttARR"); }

void wAbout::Event_Open() {
    sGetWindowPosition();
    std::string platformWord = "...";
    sttProgramName().SetText(mProgramInfo::GETpProgramName());
    sttProgramSubName().SetText(mProgramInfo::GETpProgramSubName());
    if (mCodeBaseGlv::GETpPlatform() == "M") platformWord = "Macintosh";
    if (mCodeBaseGlv::GETpPlatform() == "W") platformWord = "Windows";
    if (mCodeBaseGlv::GETpPlatform() == "L") platformWord = "Linux";
    sttVersion().SetText(mProgramInfo::GETpProgramVersion() + " - " + platformWord + " - " +
                         mProgramInfo::GETpProgramBuild());
}

void wAbout::Event_Close() { sSetWindowPosition(); }

void wAbout::sGetWindowPosition() { WindowPlacement::Restore(*this, pWindowName); }

void wAbout::sSetWindowPosition() { WindowPlacement::Store(*this, pWindowName, 100); }
