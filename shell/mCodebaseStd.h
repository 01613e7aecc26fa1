#pragma once
// The program's standard routines: start-up settings, message boxes, transitions, cache set-up,
// update check and installation message.
#include <string>

class Window;
struct CGSTransitionRequestMBS;

namespace mCodebaseStd {
// Start-up settings.
void sSetPlatformVariable();
void sSetFileNameConstants();
// The letter of the platform this build is for ("L" on Linux, "M" Mac OS X, "W" Windows).
std::string PlatformLetterOfThisBuild();

// Message boxes with their Dock badges.
void sDisplayWarningMessage(const std::string& text);
void sDisplayInformationMessage(const std::string& text);
void sDrawCautionIconDock();
void sDrawNoteIconDock();
void sResetDockIcon();

// Window transition by name ("WarpFade", "Flip", "Cube"; "Up", "Down", "Left", "Right").
void sFXWindowTransition(const std::string& type, const std::string& direction, int duration,
                         int reportFlag, Window& window);
// Sets TransitionType and TransitionOption by name; a name outside the tables leaves its field as it is.
void sSetTransitionCodes(CGSTransitionRequestMBS& request, const std::string& type, const std::string& direction);

// Cache set-up at start-up (shell/cache).
void sSetupLocalCache();

// Update check and installation message (update/).
void sCheckForUpdates(Window& w);
void sUpdateMessage();
}  // namespace mCodebaseStd
