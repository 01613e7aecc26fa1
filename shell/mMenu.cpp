// The one shared menu bar. It carries no behaviour: windows register handlers by item name.
#include "shell/mMenu.h"

#include <string>

// Empty until Instance first runs.
std::shared_ptr<mMenu> mMenu::_implicitInstance;

namespace {
// The name given here is what AppendItem and AppendSeparator look up through Child, so a menu must
// be appended before any item is added to it.
void AppendMenu(MenuBar& bar, const std::string& name, const std::string& text) {
    auto menu = std::make_shared<MenuItem>();
    menu->SetName(name);
    menu->SetAutoEnable(true);
    menu->SetText(text);
    menu->SetKeyboardShortcut("");
    bar.Append(menu);
}

// Constructor runs on the new item before its name, auto-enable and text are set.
template <class Kind>
std::shared_ptr<Kind> NewItem(const std::string& name, const std::string& text) {
    auto item = std::make_shared<Kind>();
    item->Constructor();
    item->SetName(name);
    item->SetAutoEnable(true);
    item->SetText(text);
    return item;
}

// Kind defaults to MenuItem; the Quit and About entries pass their own item kinds.
template <class Kind = MenuItem>
void AppendItem(MenuBar& bar, const std::string& menuName, const std::string& name, const std::string& text,
                const std::string& shortcut) {
    std::shared_ptr<Kind> item = NewItem<Kind>(name, text);
    item->SetKeyboardShortcut(shortcut);
    bar.Child(menuName)->Append(item);
}

// A separator's shortcut is never set, not even to "".
void AppendSeparator(MenuBar& bar, const std::string& menuName, const std::string& name) {
    bar.Child(menuName)->Append(NewItem<MenuItem>(name, "-"));
}
}  // namespace

// Lazy creation: the first call builds the bar and runs Constructor once, and later calls return
// the same shared pointer; there is no locking.
std::shared_ptr<mMenu> mMenu::Instance() {
    if (!_implicitInstance) {
        _implicitInstance = std::make_shared<mMenu>();
        _implicitInstance->Constructor();
    }
    return _implicitInstance;
}

// Each part appends to the bar, so this order gives the menus their left-to-right order: File,
// Edit, Help.
void mMenu::Constructor() {
    Untitled0();
    Untitled1();
    Untitled2();
}

void mMenu::Untitled0() {
    AppendMenu(*this, "FileMenu", "&File");
    AppendItem(*this, "FileMenu", "FileNew", "New", "Cmd+N");
    AppendSeparator(*this, "FileMenu", "UntitledSeparator0");
    AppendItem<QuitMenuItem>(*this, "FileMenu", "FileQuit", "&Quit", "Cmd+Q");
}

void mMenu::Untitled1() {
    AppendMenu(*this, "EditMenu", "&Edit");
    AppendItem(*this, "EditMenu", "EditUndo", "&Undo", "Cmd+Z");
    AppendSeparator(*this, "EditMenu", "UntitledMenu1");
    AppendItem(*this, "EditMenu", "EditCut", "Cu&t", "Cmd+X");
    AppendItem(*this, "EditMenu", "EditCopy", "&Copy", "Cmd+C");
    AppendItem(*this, "EditMenu", "EditPaste", "&Paste", "Cmd+V");
    // Delete gets an empty shortcut, like the Help items.
    AppendItem(*this, "EditMenu", "EditClear", "&Delete", "");
    AppendSeparator(*this, "EditMenu", "UntitledMenu0");
    AppendItem(*this, "EditMenu", "EditSelectAll", "Select &All", "Cmd+A");
}

void mMenu::Untitled2() {
    AppendMenu(*this, "HelpMenu", "Help");
    AppendItem<AppleMenuItem>(*this, "HelpMenu", "HelpAbout", "About", "");
    AppendItem(*this, "HelpMenu", "HelpSendFeedback", "Feedback and Support", "");
    AppendSeparator(*this, "HelpMenu", "UntitledSeparator");
    AppendItem(*this, "HelpMenu", "HelpVisitOurWebsite", "Visit Our Website", "");
}
