#pragma once
// The menu bar model. A bar's children are its menus, a menu's children its items. Windows show the
// bar set on them (or the application's); choosing an item runs the handler registered under its Name
// on the window in front. Unhandled Edit items act on the focused text control.
#include <memory>
#include <string>
#include <vector>

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    MenuItem();
    virtual ~MenuItem();
    // The parameterless constructor of the framework; subclasses build their content here.
    virtual void Constructor() {}

    const std::string& Name() const { return name_; }
    void SetName(const std::string& n) { name_ = n; }
    // "&" marks the mnemonic letter; "-" makes the item a separator.
    const std::string& Text() const { return text_; }
    void SetText(const std::string& t) { text_ = t; }
    bool IsSeparator() const { return text_ == "-"; }
    // "Cmd+N" style texts; "Cmd" is the platform's command key (Ctrl on Linux).
    const std::string& KeyboardShortcut() const { return shortcut_; }
    bool HasKeyboardShortcut() const { return hasShortcut_; }
    void SetKeyboardShortcut(const std::string& s) { shortcut_ = s; hasShortcut_ = true; }
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool v) { autoEnable_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }

    void Append(std::shared_ptr<MenuItem> item);
    int Count() const { return static_cast<int>(children_.size()); }
    std::shared_ptr<MenuItem> Item(int index) const;
    // The direct child of that name, or nil.
    std::shared_ptr<MenuItem> Child(const std::string& name) const;
    // The item of that name anywhere below this one, or nil.
    std::shared_ptr<MenuItem> Lookup(const std::string& name) const;

private:
    std::string name_, text_, shortcut_;
    bool hasShortcut_ = false;
    bool autoEnable_ = false;
    bool enabled_ = true;
    std::vector<std::shared_ptr<MenuItem>> children_;
};

// The framework's quit command: choosing it runs QuitCommand().
class QuitMenuItem : public MenuItem {};
// The application's About entry.
class AppleMenuItem : public MenuItem {};

class MenuBar : public MenuItem {};
