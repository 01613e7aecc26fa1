#pragma once
#include <cstddef>
#include <string>

namespace System {
// One entry in the system log (syslog, ident "Kestrune").
void DebugLog(const std::string& text);

// Entries that go to the system log together: each Add is an entry as DebugLog makes one, and the
// entries, a line each, are sent in one message when the group is sent or goes (in a few when they are
// long). A transfer's trace then costs the log one message instead of one per trace line.
class DebugLogGroup {
public:
    DebugLogGroup() = default;
    ~DebugLogGroup() { Send(); }
    DebugLogGroup(const DebugLogGroup&) = delete;
    DebugLogGroup& operator=(const DebugLogGroup&) = delete;

    void Add(const std::string& text);
    void Send();

private:
    std::string pending_;
    size_t entries_ = 0;
};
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
