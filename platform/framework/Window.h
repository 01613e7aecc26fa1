#pragma once
// Windows. A window is created with std::make_shared, then built with Constructor(), which raises the
// build events (Layout, CreateControls, AddMenuHandlers) and then Open. The framework keeps an open
// window alive until it closes; closing (close box, Close()) stops its timers and raises Close, and the
// window goes once control is back in the event loop (not inside a modal dialog its handler runs).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class Control;
class MenuBar;

struct Color {
    uint32_t rgb = 0;  // 0xRRGGBB
    constexpr Color() = default;
    constexpr explicit Color(uint32_t value) : rgb(value) {}
    bool operator==(const Color& o) const { return rgb == o.rgb; }
};

class Window : public std::enable_shared_from_this<Window> {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Builds the window: Layout, CreateControls, AddMenuHandlers, then Open.
    void Constructor();

    // Build events and window events.
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void AddMenuHandlers() {}
    virtual void Event_Open() {}
    virtual void Event_Close() {}

    void Show();
    // Raises Close and ends the window. Does nothing on a window that is not open.
    void Close();
    void Refresh(bool eraseBackground = true);
    bool IsOpen() const;

    std::string Title() const;
    void SetTitle(const std::string& title);
    // Content area geometry in screen pixels. Width and Height stay within MinWidth..MaxWidth and
    // MinHeight..MaxHeight (a changed bound applies to the present size at once), so a window whose
    // minimum equals its maximum always has that size. Sizes stay within 0..32000, places within
    // -32000..32000.
    int32_t Left() const;
    void SetLeft(int32_t v);
    int32_t Top() const;
    void SetTop(int32_t v);
    int32_t Width() const;
    void SetWidth(int32_t v);
    int32_t Height() const;
    void SetHeight(int32_t v);
    int32_t MinWidth() const;
    void SetMinWidth(int32_t v);
    int32_t MinHeight() const;
    void SetMinHeight(int32_t v);
    int32_t MaxWidth() const;
    void SetMaxWidth(int32_t v);
    int32_t MaxHeight() const;
    void SetMaxHeight(int32_t v);
    bool Visible() const;
    void SetVisible(bool v);
    // The framework's layout codes and flags. Placement and Frame are accepted as given; the place of a
    // window always comes from Left/Top.
    void SetPlacement(int code);
    void SetFrame(int code);
    void SetComposite(bool v);
    void SetHasBackColor(bool v);
    void SetBackColor(Color c);
    void SetFullScreen(bool v);
    void SetMenuBarVisible(bool v);
    void SetCloseButton(bool v);
    void SetResizeable(bool v);
    void SetLiveResize(bool v);
    void SetMaximizeButton(bool v);
    void SetMinimizeButton(bool v);
    void SetMacProcID(int v);
    bool CloseButton() const;
    bool MinimizeButton() const;
    bool MaximizeButton() const;
    bool Resizeable() const;

    std::shared_ptr<::MenuBar> MenuBar() const;
    void SetMenuBar(std::shared_ptr<::MenuBar> bar);

    // Creates a control of class T named `name` on this window, inside `container` when given.
    template <class T>
    T& AddControl(const std::string& name, Control* container = nullptr) {
        static_assert(std::is_base_of<Control, T>::value, "T must be a control");
        auto control = std::make_unique<T>(*this, name, container);
        T& ref = *control;
        adoptControl(std::move(control));
        return ref;
    }
    Control* ControlByName(const std::string& name) const;
    template <class T>
    T* ControlByName(const std::string& name) const { return dynamic_cast<T*>(ControlByName(name)); }
    const std::vector<std::unique_ptr<Control>>& Controls() const;

    // Registers a menu handler by item name; the handler returns true when it handled the command.
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    // Runs the handler registered for itemName; false when none is registered or it declined.
    bool HandleMenuCommand(const std::string& itemName);
    bool HasMenuHandler(const std::string& itemName) const;

    struct Impl;
    Impl& impl() const { return *d; }

private:
    void adoptControl(std::unique_ptr<Control> control);
    std::unique_ptr<Impl> d;
};

// The open windows, front to back.
std::vector<std::shared_ptr<Window>> OpenWindows();
std::shared_ptr<Window> FrontWindow();
// The open window of class T, or nil (the framework's implicit instance lookup).
template <class T>
std::shared_ptr<T> ImplicitWindow() {
    for (auto& w : OpenWindows())
        if (auto t = std::dynamic_pointer_cast<T>(w)) return t;
    return nullptr;
}
