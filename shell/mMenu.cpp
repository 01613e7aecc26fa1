// The one shared menu bar. It carries no behaviour: windows register handlers by item name.
#include "shell/mMenu.h"

#include <string>

namespace {
std::shared_ptr<mMenu> g_implicitInstance;

void AppendMenu(MenuBar& bar, const std::string& name, const std::string& text) {
    auto menu = std::make_shared<MenuItem>();
    menu->SetName(name);
    menu->SetAutoEnable(true);
    menu->SetText(text);
    menu->SetKeyboardShortcut("");
    bar.Append(menu);
}

// shortcut nullptr: a separator, whose shortcut is never set.
template <class Kind>
void AppendItem(MenuBar& bar, const std::string& menuName, const std::string& name, const std::string& text,
                const char* shortcut) {
    auto item = std::make_shared<Kind>();
    item->Constructor();
    item->SetName(name);
    item->SetAutoEnable(true);
    item->SetText(text);
    if (shortcut) item->SetKeyboardShortcut(shortcut);
    bar.Child(menuName)->Append(item);
}
}  // namespace

std::shared_ptr<mMenu> mMenu::Instance() {
    if (!g_implicitInstance) {
        g_implicitInstance = std::make_shared<mMenu>();
        g_implicitInstance->Constructor();
    }
    return g_implicitInstance;
}

void mMenu::Constructor() {
    Untitled0();
    Untitled1();
    Untitled2();
}

void mMenu::Untitled0() {
    AppendMenu(*this, "FileMenu", "&File");
    AppendItem<MenuItem>(*this, "FileMenu", "FileNew", "New", "Cmd+N");
    AppendItem<MenuItem>(*this, "FileMenu", "UntitledSeparator0", "-", nullptr);
    AppendItem<QuitMenuItem>(*this, "FileMenu", "FileQuit", "&Quit", "Cmd+Q");
}

void mMenu::Untitled1() {
    AppendMenu(*this, "EditMenu", "&Edit");
    AppendItem<MenuItem>(*this, "EditMenu", "EditUndo", "&Undo", "Cmd+Z");
    AppendItem<MenuItem>(*this, "EditMenu", "UntitledMenu1", "-", nullptr);
    AppendItem<MenuItem>(*this, "EditMenu", "EditCut", "Cu&t", "Cmd+X");
    AppendItem<MenuItem>(*this, "EditMenu", "EditCopy", "&Copy", "Cmd+C");
    AppendItem<MenuItem>(*this, "EditMenu", "EditPaste", "&Paste", "Cmd+V");
    AppendItem<MenuItem>(*this, "EditMenu", "EditClear", "&Delete", "");
    AppendItem<MenuItem>(*this, "EditMenu", "UntitledMenu0", "-", nullptr);
    AppendItem<MenuItem>(*this, "EditMenu", "EditSelectAll", "Select &All", "Cmd+A");
}

void mMenu::Untitled2() {
    AppendMenu(*this, "HelpMenu", "Help");
    AppendItem<AppleMenuItem>(*this, "HelpMenu", "HelpAbout", "About", "");
    AppendItem<MenuItem>(*this, "HelpMenu", "HelpSendFeedback", "Feedback and Support", "");
    AppendItem<MenuItem>(*this, "HelpMenu", "UntitledSeparator", "-", nullptr);
    AppendItem<MenuItem>(*this, "HelpMenu", "HelpVisitOurWebsite", "Visit Our Website", "");
}
