// Menu bars built from the model, and where a chosen item goes.
#include <gtest/gtest.h>

#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Menu.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"

namespace {

// Builds or fills one menu item: the default argument makes a fresh MenuItem on each call, and
// passing a subclass such as QuitMenuItem gives that item the same naming. A null shortcut skips
// the setter, while an empty string is still passed to it.
std::shared_ptr<MenuItem> item(const std::string& name, const std::string& text, const char* shortcut,
                               std::shared_ptr<MenuItem> made = std::make_shared<MenuItem>()) {
    made->SetName(name);
    made->SetText(text);
    if (shortcut) made->SetKeyboardShortcut(shortcut);
    return made;
}

std::shared_ptr<MenuBar> testBar() {
    auto bar = std::make_shared<MenuBar>();
    // Top-level menus get "" as their shortcut, so no tab or key text follows their titles in the
    // description.
    auto file = item("FileMenu", "&File", "");
    file->Append(item("FileNew", "New", "Cmd+N"));
    file->Append(item("Sep0", "-", nullptr));
    // Made as a QuitMenuItem: QuitClosesEveryWindowThenQuitsWithZero expects that choosing it
    // closes every window and then requests a quit with code 0.
    file->Append(item("FileQuit", "&Quit", "Cmd+Q", std::make_shared<QuitMenuItem>()));
    auto edit = item("EditMenu", "&Edit", "");
    edit->Append(item("EditSelectAll", "Select &All", "Cmd+A"));
    edit->Append(item("EditClear", "&Delete", ""));
    auto help = item("HelpMenu", "Help", "");
    // Still listed under Help as plain "About" in BarFollowsTheModel, even though it is made as an
    // AppleMenuItem.
    help->Append(item("HelpAbout", "About", "", std::make_shared<AppleMenuItem>()));
    bar->Append(file);
    bar->Append(edit);
    bar->Append(help);
    return bar;
}

// Records which commands its handlers ran, and how many quit requests existed when its Close event
// came.
class MenuWindow : public Window {
public:
    std::shared_ptr<::MenuBar> bar;
    std::vector<std::string> handled;
    std::vector<std::string> closed;
    std::vector<int> quitsSeenOnClose;
    // A null bar leaves the window with no bar of its own, so it shows the registered
    // application's bar or none at all.
    void Layout() override {
        if (bar) SetMenuBar(bar);
    }
    void AddMenuHandlers() override {
        // Returning true reports the command as handled.
        AddMenuHandler("FileNew", [this] {
            handled.push_back("FileNew");
            return true;
        });
        // Runs but returns false, so HandleMenuCommand("HelpAbout") reports it as unhandled.
        AddMenuHandler("HelpAbout", [this] {
            handled.push_back("HelpAbout");
            return false;
        });
    }
    // The quit test expects 0 here, which shows that each window closes before the quit is
    // requested.
    void Event_Close() override { quitsSeenOnClose.push_back(static_cast<int>(fwtest::QuitRequests().size())); }
};

// The bar must be set before Constructor because Layout, the first hook Constructor runs, is what
// installs it.
std::shared_ptr<MenuWindow> open(std::shared_ptr<::MenuBar> bar) {
    auto w = std::make_shared<MenuWindow>();
    w->bar = std::move(bar);
    w->Constructor();
    return w;
}

TEST(FrameworkMenu, BarFollowsTheModel) {
    auto w = open(testBar());
    // The description keeps the '&' marks, indents items by two spaces, puts a tab before any
    // shortcut, and shows "Cmd+" shortcuts as "Ctrl+".
    EXPECT_EQ(fwtest::DescribeMenuBar(*w),
              "&File\n"
              "  New\tCtrl+N\n"
              "  -\n"
              "  &Quit\tCtrl+Q\n"
              "&Edit\n"
              "  Select &All\tCtrl+A\n"
              "  &Delete\n"
              "Help\n"
              "  About\n");
    w->Close();
}

TEST(FrameworkMenu, WindowWithoutABarShowsTheApplicationsBar) {
    auto app = std::make_shared<Application>(1, 0, 0);
    app->SetMenuBar(testBar());
    RegisterApplication(app);
    auto w = open(nullptr);
    // The first six characters are exactly "&File\n", enough to show that the application's bar
    // was used.
    EXPECT_EQ(fwtest::DescribeMenuBar(*w).substr(0, 6), "&File\n");
    w->Close();
    // With no application registered, a window without a bar of its own describes as an empty
    // string.
    RegisterApplication(nullptr);
    auto bare = open(nullptr);
    EXPECT_EQ(fwtest::DescribeMenuBar(*bare), "");
    bare->Close();
}

TEST(FrameworkMenu, ChosenItemGoesToTheFrontWindowsHandler) {
    auto bar = testBar();
    auto back = open(bar);
    auto front = open(bar);
    // Lets the second window become the front one before menu items are chosen.
    fwtest::ProcessEvents(20);
    ASSERT_EQ(FrontWindow(), front);
    EXPECT_TRUE(fwtest::ChooseMenuItem("FileNew"));
    EXPECT_EQ(front->handled, (std::vector<std::string>{"FileNew"}));
    EXPECT_TRUE(back->handled.empty());
    // Choosing a name that is in no menu reports failure.
    EXPECT_FALSE(fwtest::ChooseMenuItem("NoSuchItem"));

    // A handler that declines leaves the command unhandled.
    EXPECT_FALSE(front->HandleMenuCommand("HelpAbout"));
    // Neither a handler nor an item exists for this name, so the result is false.
    EXPECT_FALSE(front->HandleMenuCommand("EditCopy"));
    EXPECT_TRUE(front->HasMenuHandler("FileNew"));
    back->Close();
    front->Close();
}

TEST(FrameworkMenu, QuitClosesEveryWindowThenQuitsWithZero) {
    // Resets test support first so the quit requests checked below come only from this test.
    fwtest::Reset();
    auto bar = testBar();
    auto a = open(bar);
    auto b = open(bar);
    EXPECT_TRUE(fwtest::ChooseMenuItem("FileQuit"));
    EXPECT_FALSE(a->IsOpen());
    EXPECT_FALSE(b->IsOpen());
    EXPECT_EQ(a->quitsSeenOnClose, (std::vector<int>{0}));
    EXPECT_EQ(b->quitsSeenOnClose, (std::vector<int>{0}));
    EXPECT_EQ(fwtest::QuitRequests(), (std::vector<int>{0}));
    EXPECT_TRUE(OpenWindows().empty());
}

// MenuWindow has no handler for either Edit item, so both fall through to the focused text area.
TEST(FrameworkMenu, UnhandledEditItemsActOnTheFocusedTextArea) {
    auto w = open(testBar());
    auto& area = w->AddControl<TextArea>("txt");
    area.SetText("some text");
    area.SetFocus();
    // Without real focus the Edit commands would not reach the text area, so the test is skipped
    // instead of failing.
    if (!fwtest::WaitUntil([&] { return FrontWindow() == w; }, 2000)) GTEST_SKIP() << "no focus offscreen";
    fwtest::ProcessEvents(20);
    fwtest::ChooseMenuItem("EditSelectAll");
    // Select All followed by Delete removes all nine characters, leaving "".
    fwtest::ChooseMenuItem("EditClear");
    EXPECT_EQ(area.Text(), "");
    w->Close();
}

}  // namespace
