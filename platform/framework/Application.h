#pragma once
// The application object, the event loop and the Dock item.
#include <exception>
#include <functional>
#include <memory>

#include "Exceptions.h"
#include "Picture.h"

class MenuBar;
class Picture;
class Graphics;

// There is no Dock on Linux: the Dock item is the application icon as a picture. Drawing a badge and
// UpdateNow make it the application's window icon; ResetIcon restores the plain icon.
class DockItem {
public:
    DockItem();
    ~DockItem();
    // Draws into a copy of the icon that UpdateNow then shows.
    Graphics& GraphicsContext();
    void UpdateNow();
    void ResetIcon();
    // The picture the application shows as its icon now.
    std::shared_ptr<Picture> CurrentIcon() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Application {
public:
    Application(int majorVersion, int minorVersion, int bugVersion);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Raised once, when the event loop starts.
    virtual void Event_Open() {}
    // Raised for an exception no code caught; returning false leaves it to the framework's default:
    // its text on standard error and in the system log, then the run ends with exit code 1 (whatever
    // quit request follows).
    virtual bool Event_UnhandledException(RuntimeException&) { return false; }

    int MajorVersion() const { return major_; }
    int MinorVersion() const { return minor_; }
    int BugVersion() const { return bug_; }
    void SetVersion(int major, int minor, int bug) { major_ = major; minor_ = minor; bug_ = bug; }

    ::DockItem& DockItem();
    // The menu bar shown by windows that set none of their own.
    std::shared_ptr<::MenuBar> MenuBar() const { return menuBar_; }
    void SetMenuBar(std::shared_ptr<::MenuBar> bar) { menuBar_ = std::move(bar); }

private:
    int major_, minor_, bug_;
    std::unique_ptr<::DockItem> dock_;
    std::shared_ptr<::MenuBar> menuBar_;
};

// Start of a run: creates the Qt application and calls `startup` once (file types, application object).
void RunFrameworkInitialization(int& argc, char** argv, const std::function<void()>& startup);
// Raises the application's Open event, runs the event loop until a quit request and returns the
// exit code that the request carried (1 once an unhandled exception got the default handling).
int RuntimeRun();
// The end of a run, on every way out of main before it returns: windows still open go (without their
// Close event), then the registered application object, the web views with their profile, and last
// the Qt application. Nothing of Qt is left for the static destructors.
void RuntimeShutdown();
// Makes `app` the registered application object (the one App() gives).
void RegisterApplication(std::shared_ptr<Application> app);
std::shared_ptr<Application> RegisteredApplication();
// The framework's last-chance path for an exception: the application's UnhandledException event,
// then the default handling when it returns false. Non-framework exceptions are wrapped first.
void HandleUnhandledException(std::exception_ptr error);
// Runs an event handler; anything it throws goes to HandleUnhandledException.
void DispatchEvent(const std::function<void()>& handler);
