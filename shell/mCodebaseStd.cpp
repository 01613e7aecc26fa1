// Start-up settings, message boxes with their Dock badges, and window transitions.
#include "shell/mCodebaseStd.h"

#include "framework/Application.h"
#include "framework/Dialogs.h"
#include "framework/Picture.h"
#include "framework/Window.h"
#include "kit/Transitions.h"
#include "shell/Kestrune.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mProgramInfo.h"

namespace mCodebaseStd {

// Chosen at compile time by the predefined platform macros, so each build returns one fixed
// letter; any target that is neither Apple nor Windows falls through to "L".
std::string PlatformLetterOfThisBuild() {
#if defined(__APPLE__)
    return "M";
#elif defined(_WIN32)
    return "W";
#else
    return "L";
#endif
}

// Must run before the message and badge routines below, because they compare the stored letter
// with "M"; until it is set the stored value is empty and no badge is drawn.
void sSetPlatformVariable() { mCodeBaseGlv::SETpPlatform(PlatformLetterOfThisBuild()); }

// Builds on the program name, so "Kestrune" gives "Kestrune_Cache.r10".
void sSetFileNameConstants() { mCodeBaseGlv::SETpLocalCacheFileName(mProgramInfo::GETpProgramName() + "_Cache.r10"); }

namespace {
// ShowModal blocks until the box is dismissed, so a caller's badge reset runs only after the box
// has closed; callers pass icon 1 for warnings and 0 for information.
void ShowMessage(int icon, const std::string& message, const std::string& explanation) {
    MessageDialog dialog;
    dialog.Icon = icon;
    dialog.Message = message;
    dialog.Explanation = explanation;
    dialog.ShowModal();
}

// Badges belong to the Mac Dock only. The Dock item is fetched afresh each time, never kept.
void DrawBadge(void (Graphics::*drawIcon)(int x, int y)) {
    // The member pointer picks which icon is drawn at x 15, y 16 on the Dock item's graphics, and
    // UpdateNow makes it show at once.
    if (mCodeBaseGlv::GETpPlatform() != "M") return;
    (App().DockItem().GraphicsContext().*drawIcon)(15, 16);
    App().DockItem().UpdateNow();
}
}  // namespace

// The badge goes on before the box opens and comes off after it closes.
void sDisplayWarningMessage(const std::string& text) {
    sDrawCautionIconDock();
    ShowMessage(1, "WARNING:", text);
    sResetDockIcon();
}

void sDisplayInformationMessage(const std::string& text) {
    sDrawNoteIconDock();
    ShowMessage(0, "INFORMATION:", text);
    sResetDockIcon();
}

void sDrawCautionIconDock() { DrawBadge(&Graphics::DrawCautionIcon); }

void sDrawNoteIconDock() { DrawBadge(&Graphics::DrawNoteIcon); }

// Same platform guard as DrawBadge, so on other platforms this does nothing.
void sResetDockIcon() {
    if (mCodeBaseGlv::GETpPlatform() != "M") return;
    App().DockItem().ResetIcon();
    App().DockItem().UpdateNow();
}

// Type and direction are matched separately: ("Flip", "Left") sets type 9 and option 1, while
// ("Cube", "Sideways") sets type 7 and leaves TransitionOption untouched.
void sSetTransitionCodes(CGSTransitionRequestMBS& request, const std::string& type, const std::string& direction) {
    if (type == "WarpFade")
        request.TransitionType = 5;
    else if (type == "Flip")
        request.TransitionType = 9;
    else if (type == "Cube")
        request.TransitionType = 7;

    if (direction == "Up")
        request.TransitionOption = 8;
    else if (direction == "Down")
        request.TransitionOption = 0;
    else if (direction == "Left")
        request.TransitionOption = 1;
    else if (direction == "Right")
        request.TransitionOption = 2;
}

// Gets the window's handle, fills a request with no background or back colour, and asks the
// connection for a transition; when none comes back, only reportFlag 1 shows a warning and any
// other value stays silent.
void sFXWindowTransition(const std::string& type, const std::string& direction, int duration, int reportFlag,
                         Window& window) {
    CGSConnectionMBS connection;
    std::shared_ptr<CGSWindowMBS> handle = connection.CGSWindow(window);
    CGSTransitionRequestMBS request;
    sSetTransitionCodes(request, type, direction);
    request.HasBackGround = false;
    request.HasBackColor = false;
    request.Win = handle;

    std::shared_ptr<CGSTransitionMBS> transition = connection.NewTransition(request);
    if (transition) {
        // The window is drawn in full before the animation takes its picture.
        window.Refresh(true);
        // The same seconds go to Invoke and Wait, so the call returns only once the animation has
        // run its full length.
        const float seconds = static_cast<float>(duration);
        transition->Invoke(seconds);
        transition->Wait(seconds);
        transition->Release();
    } else if (reportFlag == 1) {
        sDisplayWarningMessage("CGS Transition Failed ...");
    }
}

}  // namespace mCodebaseStd
