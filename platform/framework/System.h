#pragma once
#include <string>

namespace System {
// One entry in the system log (syslog, ident "Kestrune").
void DebugLog(const std::string& text);
}  // namespace System

// Sounds the system beep.
void Beep();
// Opens an address in the user's web browser.
void ShowURL(const std::string& url);
// Asks the application to quit with the given exit code. Takes effect when control returns to the
// event loop (or, before the loop runs, as soon as it starts).
void Quit(int exitCode = 0);
// The framework's quit command (File > Quit): closes every window in turn (their Close events run),
// then quits with code 0.
void QuitCommand();
