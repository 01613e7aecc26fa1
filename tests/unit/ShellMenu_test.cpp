// The shared menu bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Menu.h"
#include "shell/Kestrune.h"
#include "shell/mMenu.h"

namespace {
// Kind tells which item class and separator state each entry must have.
enum class Kind { Menu, Item, Separator, Quit, About };
struct Entry {
    const char* name;
    Kind kind;
    const char* text;
    // An empty string counts as a shortcut that was set but is blank, unlike nullptr.
    const char* shortcut;  // nullptr: never set
};

// Each inner vector is one menu: its first entry is the menu's own title item and the rest are its
// children in order. The separator names are irregular and must match exactly.
const std::vector<std::vector<Entry>> kBar = {
    {{"FileMenu", Kind::Menu, "&File", ""},
     {"FileNew", Kind::Item, "New", "Cmd+N"},
     {"UntitledSeparator0", Kind::Separator, "-", nullptr},
     {"FileQuit", Kind::Quit, "&Quit", "Cmd+Q"}},
    {{"EditMenu", Kind::Menu, "&Edit", ""},
     {"EditUndo", Kind::Item, "&Undo", "Cmd+Z"},
     {"UntitledMenu1", Kind::Separator, "-", nullptr},
     {"EditCut", Kind::Item, "Cu&t", "Cmd+X"},
     {"EditCopy", Kind::Item, "&Copy", "Cmd+C"},
     {"EditPaste", Kind::Item, "&Paste", "Cmd+V"},
     {"EditClear", Kind::Item, "&Delete", ""},
     {"UntitledMenu0", Kind::Separator, "-", nullptr},
     {"EditSelectAll", Kind::Item, "Select &All", "Cmd+A"}},
    {{"HelpMenu", Kind::Menu, "Help", ""},
     {"HelpAbout", Kind::About, "About", ""},
     {"HelpSendFeedback", Kind::Item, "Feedback and Support", ""},
     {"UntitledSeparator", Kind::Separator, "-", nullptr},
     {"HelpVisitOurWebsite", Kind::Item, "Visit Our Website", ""}},
};

void ExpectEntry(const std::shared_ptr<MenuItem>& item, const Entry& e) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Name(), e.name);
    EXPECT_EQ(item->Text(), e.text);
    EXPECT_TRUE(item->AutoEnable());
    // Only nullptr means no shortcut, so the titles' empty strings and EditClear must still report
    // one.
    EXPECT_EQ(item->HasKeyboardShortcut(), e.shortcut != nullptr);
    if (e.shortcut) {
        EXPECT_EQ(item->KeyboardShortcut(), e.shortcut);
    }
    EXPECT_EQ(item->IsSeparator(), e.kind == Kind::Separator);
    EXPECT_EQ(std::dynamic_pointer_cast<QuitMenuItem>(item) != nullptr, e.kind == Kind::Quit);
    // The About entry must be an AppleMenuItem and the Quit entry a QuitMenuItem; no other entry
    // may be of either class.
    EXPECT_EQ(std::dynamic_pointer_cast<AppleMenuItem>(item) != nullptr, e.kind == Kind::About);
}
}  // namespace

TEST(ShellMenu, BuiltOnceWithEveryMenuAndItemInOrder) {
    std::shared_ptr<mMenu> bar = mMenu::Instance();
    ASSERT_TRUE(bar);
    // Instance returns the same object on every call.
    EXPECT_EQ(mMenu::Instance(), bar);
    ASSERT_EQ(bar->Count(), 3);
    for (size_t m = 0; m < kBar.size(); ++m) {
        std::shared_ptr<MenuItem> menu = bar->Item(static_cast<int>(m));
        ExpectEntry(menu, kBar[m][0]);
        ASSERT_EQ(menu->Count(), static_cast<int>(kBar[m].size() - 1));
        // Child indices are shifted by one because kBar[m][0] describes the menu itself.
        for (size_t i = 1; i < kBar[m].size(); ++i) ExpectEntry(menu->Item(static_cast<int>(i - 1)), kBar[m][i]);
    }
    EXPECT_EQ(bar->Child("EditMenu"), bar->Item(1));
    EXPECT_EQ(bar->Lookup("HelpVisitOurWebsite")->Text(), "Visit Our Website");
}

TEST(ShellMenu, NewAppInstanceInstallsTheSharedBar) {
    // NewAppInstance must install the same shared bar, not build a second one.
    NewAppInstance();
    EXPECT_EQ(App().MenuBar(), mMenu::Instance());
    EXPECT_EQ(mMenu::Instance()->Count(), 3);
}
