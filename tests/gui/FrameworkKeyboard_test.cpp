// The keyboard: message boxes that typing can't press, buttons that take no focus from a click, Return
// and Escape for a window's default and cancel buttons, a held key pressing once and only where it
// was pressed, boxes nobody asked for holding off input at first. Every key and click is a real event
// sent to the widgets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Controls.h"
#include "framework/Dialogs.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "testing/AccessibleEvents.h"
#include "testing/UserInput.h"

using fwtest::Key;
using fwtest::XRepeat;

namespace {

class FrameworkMessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::Reset();
        fwtest::ShowMessageBoxes(true);
    }
    void TearDown() override { fwtest::Reset(); }

    // Shows the dialog; `user` acts while the box is open. The name of the button ShowModal returned:
    // "action", "cancel", "alternate", or "none" when the box was still open after `user`.
    std::string Run(MessageDialog& dialog, const std::function<void()>& user) {
        fwtest::SetDialogHook([&](const fwtest::ShownDialog&) { user(); });
        MessageDialogButton* pressed = dialog.ShowModal();
        fwtest::SetDialogHook(nullptr);
        if (pressed == &dialog.ActionButton) return "action";
        if (pressed == &dialog.CancelButton) return "cancel";
        if (pressed == &dialog.AlternateActionButton) return "alternate";
        return pressed ? "?" : "none";
    }

    static MessageDialog OfferLike() {
        MessageDialog dialog;
        dialog.Icon = 2;
        dialog.Message = "Version Available:  2.0";
        dialog.Explanation = "Kestrune 2.0";
        dialog.ActionButton.Caption = "Download Now";
        dialog.CancelButton.Caption = "Cancel";
        dialog.CancelButton.Visible = true;
        return dialog;
    }
};

TEST_F(FrameworkMessageBox, BothTextsAreShownAsPlainText) {
    MessageDialog dialog;
    dialog.Message = "<b>Version</b> <a href=\"http://127.0.0.1/\">2.0</a><br>now";
    dialog.Explanation = "<h1>Notes</h1><br><a href=\"http://127.0.0.1/\">more</a> <img src=\"/etc/hostname\">";
    Run(dialog, [] {});
    ASSERT_EQ(1u, fwtest::ShownDialogs().size());
    const fwtest::MessageBoxView& box = fwtest::ShownDialogs()[0].box;
    ASSERT_TRUE(box.shown);
    EXPECT_TRUE(box.plainText);
    EXPECT_EQ(dialog.Message, box.message);
    EXPECT_EQ(dialog.Explanation, box.explanation);
    // As markup, each <br> would start a line of its own.
    EXPECT_EQ(1, box.messageLines);
    EXPECT_EQ(1, box.explanationLines);
}

TEST_F(FrameworkMessageBox, TextIsSelectedWithTheMouseAndCopiedWhileReturnStillPressesTheDefault) {
    MessageDialog dialog = OfferLike();
    dialog.Explanation = "Kestrune 2.0\nFaster posting";
    std::string copied;
    const std::string pressed = Run(dialog, [&] {
        ASSERT_TRUE(fwtest::DragAlongMessageExplanation(1));
        fwtest::PressKey(Key::Copy);
        copied = fwtest::ClipboardText();
        fwtest::PressKey(Key::Return);
    });
    EXPECT_EQ("Faster posting", copied);
    EXPECT_EQ("action", pressed);
}

TEST_F(FrameworkMessageBox, IconsTitleAndButtonsAsTheDialogAsks) {
    for (int icon : {0, 1, 2, 3}) {
        SCOPED_TRACE(icon);
        fwtest::Reset();
        fwtest::ShowMessageBoxes(true);
        MessageDialog dialog = OfferLike();
        dialog.Icon = icon;
        Run(dialog, [] {});
        const fwtest::MessageBoxView& box = fwtest::ShownDialogs().at(0).box;
        EXPECT_EQ(icon, box.icon);
        EXPECT_EQ("Kestrune", box.title);
        EXPECT_EQ((std::vector<std::string>{"Download Now", "Cancel"}), box.buttons);
        EXPECT_EQ("Download Now", box.defaultButton);
    }
}

TEST_F(FrameworkMessageBox, OpensWithNoButtonFocusedSoTypingPressesNothing) {
    MessageDialog dialog = OfferLike();
    const std::string pressed = Run(dialog, [] {
        EXPECT_EQ("box", fwtest::OpenMessageBox().focus);
        fwtest::TypeKeys("a sentence typed on ");
        fwtest::PressKey(Key::Space);
        const fwtest::MessageBoxView box = fwtest::OpenMessageBox();
        EXPECT_TRUE(box.shown) << "typing closed the box";
        EXPECT_EQ("box", box.focus);
    });
    EXPECT_EQ("none", pressed);
}

TEST_F(FrameworkMessageBox, KeysPressTheButtonsAsOnTheOriginalPlatform) {
    struct Case {
        const char* name;
        bool cancelVisible, alternateVisible;
        std::vector<Key> keys;
        const char* pressed;
    };
    const Case cases[] = {
        {"Return: the default button", true, false, {Key::Return}, "action"},
        {"Enter: the default button", true, false, {Key::Enter}, "action"},
        {"Escape: the cancel button", true, false, {Key::Escape}, "cancel"},
        {"Escape with only OK: OK", false, false, {Key::Escape}, "action"},
        {"Escape with no cancel among several: nothing", false, true, {Key::Escape}, "none"},
        {"Tab reaches the first button, Space presses it", true, false, {Key::Tab, Key::Space}, "action"},
        {"Tab twice: the second", true, false, {Key::Tab, Key::Tab, Key::Space}, "cancel"},
        {"Shift+Tab: the last", true, false, {Key::Backtab, Key::Space}, "cancel"},
        {"Return on a focused button: still the default", true, false, {Key::Backtab, Key::Return}, "action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageDialog dialog = OfferLike();
        dialog.CancelButton.Visible = c.cancelVisible;
        dialog.AlternateActionButton.Visible = c.alternateVisible;
        dialog.AlternateActionButton.Caption = "Later";
        EXPECT_EQ(c.pressed, Run(dialog, [&] {
            for (Key key : c.keys) fwtest::PressKey(key);
        }));
    }
}

TEST_F(FrameworkMessageBox, TabGoesOnlyToTheButtons) {
    MessageDialog dialog = OfferLike();
    Run(dialog, [] {
        std::vector<std::string> focus;
        for (Key key : {Key::Tab, Key::Tab, Key::Tab, Key::Backtab}) {
            fwtest::PressKey(key);
            focus.push_back(fwtest::OpenMessageBox().focus);
        }
        EXPECT_EQ((std::vector<std::string>{"Download Now", "Cancel", "Download Now", "Cancel"}), focus);
    });
}

TEST_F(FrameworkMessageBox, AHeldReturnThatOpenedTheBoxDoesNotPressIt) {
    MessageDialog dialog = OfferLike();
    const std::string pressed = Run(dialog, [] {
        fwtest::RepeatKey(Key::Return, 5);
        EXPECT_TRUE(fwtest::OpenMessageBox().shown) << "a repeated Return pressed a button";
        fwtest::PressKey(Key::Return);
    });
    EXPECT_EQ("action", pressed);
}

TEST_F(FrameworkMessageBox, ScreenReadersReadAnAlertWithItsTitleAndBothTexts) {
    MessageDialog dialog = OfferLike();
    dialog.Explanation = "Kestrune 2.0\nFaster posting";
    std::vector<fwtest::AccessibleElement> read;
    Run(dialog, [&] { read = fwtest::MessageBoxAccessibility(); });
    ASSERT_FALSE(read.empty());
    EXPECT_EQ("alert", read[0].role);
    EXPECT_EQ("Kestrune", read[0].name);
    std::vector<std::string> names, texts, buttons;
    for (const fwtest::AccessibleElement& e : read) {
        if (e.role == "button") buttons.push_back(e.name);
        if (e.role != "static text") continue;
        names.push_back(e.name);
        EXPECT_TRUE(e.hasText) << e.name;
        texts.push_back(e.text);
    }
    const std::vector<std::string> shown{"Version Available:  2.0", "Kestrune 2.0\nFaster posting"};
    EXPECT_EQ(shown, names);
    EXPECT_EQ(shown, texts);
    EXPECT_EQ((std::vector<std::string>{"Download Now", "Cancel"}), buttons);
}

// As a stock message box does, the box announces itself the moment it shows, so a screen reader reads
// it out whatever the user was doing.
TEST_F(FrameworkMessageBox, AnnouncesItselfToScreenReadersAsItShows) {
    MessageDialog dialog = OfferLike();
    fwtest::RecordAccessibleEvents(true);
    std::vector<fwtest::AccessibleEvent> atShow;
    Run(dialog, [&] { atShow = fwtest::AccessibleEvents(); });
    std::vector<std::string> alerts;
    for (const fwtest::AccessibleEvent& e : atShow)
        if (e.kind == "alert") alerts.push_back(e.element.role + " " + e.element.name);
    EXPECT_EQ(std::vector<std::string>{"alert Kestrune"}, alerts);
}

// The icon tells a screen reader what kind of box it is.
TEST_F(FrameworkMessageBox, ItsIconNamesTheKindOfBox) {
    const std::pair<int, std::string> kinds[] = {{0, "Information"}, {1, "Warning"}, {2, "Stop"}, {3, "Question"}};
    for (const auto& [icon, kind] : kinds) {
        SCOPED_TRACE(icon);
        MessageDialog dialog;
        dialog.Icon = icon;
        std::vector<std::string> graphics;
        Run(dialog, [&] {
            for (const fwtest::AccessibleElement& e : fwtest::MessageBoxAccessibility())
                if (e.role == "graphic") graphics.push_back(e.name);
        });
        EXPECT_EQ(std::vector<std::string>{kind}, graphics);
    }
}

// A box nobody's key or click opened ignores its close box while it holds off input, as it does keys
// and clicks; afterwards the close box closes it.
TEST_F(FrameworkMessageBox, TheCloseBoxWaitsForTheHoldOfABoxNobodyOpened) {
    fwtest::SetUnpromptedBoxHold(200);
    MessageDialog dialog = OfferLike();
    bool openAfterFirstClose = false;
    const std::string pressed = Run(dialog, [&] {
        ASSERT_TRUE(fwtest::ClickMessageBoxCloseBox());
        openAfterFirstClose = fwtest::OpenMessageBox().shown;
        if (!openAfterFirstClose) return;
        ASSERT_TRUE(fwtest::WaitUntil([] { return fwtest::OpenMessageBox().buttonsEnabled; }, 5000));
        ASSERT_TRUE(fwtest::ClickMessageBoxCloseBox());
    });
    EXPECT_TRUE(openAfterFirstClose) << "the close box closed a box that was holding";
    EXPECT_EQ("cancel", pressed);
}

TEST_F(FrameworkMessageBox, AClickPressesItsButton) {
    MessageDialog dialog = OfferLike();
    EXPECT_EQ("cancel", Run(dialog, [] { EXPECT_TRUE(fwtest::ClickMessageBoxButton("Cancel")); }));
}

// A window with a text area and two buttons, as the main window has.
class FrameworkWindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::Reset();
        window->Constructor();
        window->Show();
        text = &window->AddControl<TextArea>("text");
        send = &window->AddControl<PushButton>("send");
        other = &window->AddControl<PushButton>("other");
        text->SetMultiline(true);
        text->SetAcceptTabs(false);
        for (PushButton* b : {send, other})
            b->Action = [this](PushButton& sender) { pressed.push_back(sender.Name()); };
        send->SetDefault(true);
        send->SetTop(100);
        other->SetTop(130);
    }
    void TearDown() override { window->Close(); }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    TextArea* text = nullptr;
    PushButton* send = nullptr;
    PushButton* other = nullptr;
    std::vector<std::string> pressed;
};

TEST_F(FrameworkWindowKeys, AClickOnAButtonLeavesTheKeyboardInTheText) {
    fwtest::Focus(*text);
    fwtest::TypeKeys("hello");
    fwtest::Click(*other);
    fwtest::TypeKeys(" world");
    fwtest::Click(*send);
    fwtest::TypeKeys("!");
    EXPECT_EQ((std::vector<std::string>{"other", "send"}), pressed);
    EXPECT_EQ("hello world!", text->Text());
    EXPECT_TRUE(fwtest::HasFocus(*text));
}

TEST_F(FrameworkWindowKeys, TabAndShiftTabReachTheButtonsInOrder) {
    fwtest::Focus(*text);
    std::vector<std::string> focus;
    for (Key key : {Key::Tab, Key::Tab, Key::Tab, Key::Backtab, Key::Backtab}) {
        fwtest::PressKey(key);
        for (Control* c : std::vector<Control*>{text, send, other})
            if (fwtest::HasFocus(*c)) focus.push_back(c->Name());
    }
    EXPECT_EQ((std::vector<std::string>{"send", "other", "text", "other", "send"}), focus);
    // Space presses the focused button.
    fwtest::PressKey(Key::Space);
    EXPECT_EQ((std::vector<std::string>{"send"}), pressed);
}

TEST_F(FrameworkWindowKeys, AHeldReturnPressesTheDefaultButtonOnce) {
    const std::pair<const char*, std::function<void()>> holds[] = {
        {"repeats Qt marks", [] { fwtest::HoldKey(Key::Return, 5); }},
        {"X's repeats on a busy machine", [] {
             fwtest::XKeyDown(Key::Return);
             fwtest::XRepeatKey(Key::Return, 5, XRepeat::Unmarked);
         }},
    };
    for (const auto& [how, hold] : holds) {
        for (Control* focus : std::vector<Control*>{send, other}) {
            SCOPED_TRACE(std::string(how) + ", focus on " + focus->Name());
            pressed.clear();
            fwtest::Focus(*focus);
            hold();
            EXPECT_EQ((std::vector<std::string>{"send"}), pressed);
        }
    }
}

TEST_F(FrameworkWindowKeys, AKeyHeldSinceAnotherWindowTypesNothingHere) {
    auto second = std::make_shared<Window>();
    second->Constructor();
    second->Show();
    TextArea& secondText = second->AddControl<TextArea>("text");
    fwtest::Focus(*text);
    fwtest::KeyDown(Key::A);
    fwtest::Focus(secondText);
    fwtest::RepeatKey(Key::A, 3);
    EXPECT_EQ("a", text->Text());
    EXPECT_EQ("", secondText.Text());
    // Held where it was pressed, a key repeats as ever.
    fwtest::HoldKey(Key::A, 3);
    EXPECT_EQ("aaaa", secondText.Text());
    second->Close();
}

// X's repeats, marked by Qt or not; a key is the physical key, so a held 1 that Shift turns into "!"
// is still the key pressed here.
TEST_F(FrameworkWindowKeys, XsRepeatsOfAHeldKeyReachOnlyTheWindowItsPressWentTo) {
    auto second = std::make_shared<Window>();
    second->Constructor();
    second->Show();
    TextArea& secondText = second->AddControl<TextArea>("text");
    struct Case {
        const char* name;
        std::vector<Key> down;  // the key, then any modifier pressed while it is held
        Key repeated;
        XRepeat how;
        const char* typed;
    };
    const Case cases[] = {
        {"marked", {Key::A}, Key::A, XRepeat::Marked, "aaaa"},
        {"unmarked, the program busy", {Key::A}, Key::A, XRepeat::Unmarked, "aaaa"},
        {"1, then Shift: marked repeats of !", {Key::One, Key::Shift}, Key::Exclam, XRepeat::Marked, "1!!!"},
        {"1, then Shift: unmarked repeats of !", {Key::One, Key::Shift}, Key::Exclam, XRepeat::Unmarked, "1!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hold = [&](Control& pressedIn, Control& repeatedIn) {
            fwtest::Focus(pressedIn);
            for (Key key : c.down) fwtest::XKeyDown(key);
            fwtest::Focus(repeatedIn);
            fwtest::XRepeatKey(c.repeated, 3, c.how);
            for (size_t i = 1; i < c.down.size(); ++i) fwtest::XKeyUp(c.down[i]);
        };
        text->SetText("");
        secondText.SetText("");
        hold(*text, secondText);
        EXPECT_EQ(std::string(c.typed, 1), text->Text());
        EXPECT_EQ("", secondText.Text());
        // Held where it was pressed, it repeats as ever.
        text->SetText("");
        hold(*text, *text);
        EXPECT_EQ(c.typed, text->Text());
    }
    second->Close();
}

// As the update offer's answer opens the save dialog: a box that a held Return opened takes none of
// its repeats, however X sends them.
TEST_F(FrameworkWindowKeys, ABoxAHeldReturnOpenedTakesNoneOfItsRepeats) {
    fwtest::ShowMessageBoxes(true);
    std::vector<bool> stayedOpen;
    send->Action = [&](PushButton&) { MessageDialog().ShowModal(); };
    for (XRepeat how : {XRepeat::Marked, XRepeat::Unmarked}) {
        fwtest::SetDialogHook([&](const fwtest::ShownDialog&) {
            fwtest::XRepeatKey(Key::Return, 5, how);
            stayedOpen.push_back(fwtest::OpenMessageBox().shown);
            fwtest::PressKey(Key::Return);
        });
        fwtest::Focus(*other);
        fwtest::XKeyDown(Key::Return);
    }
    EXPECT_EQ((std::vector<bool>{true, true}), stayedOpen);
}

// A list that pops up (completions, as in the Open dialog; a combo box's list; a menu) is the window it
// pops from.
TEST_F(FrameworkWindowKeys, RepeatsOfAKeyHeldInAWindowReachTheListsThatPopUpFromIt) {
    using Kind = fwtest::PopupList::Kind;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::Completions, "completions"}, {Kind::ComboBox, "combo box"}, {Kind::Menu, "menu"}};
    for (const auto& [kind, name] : kinds) {
        for (XRepeat how : {XRepeat::Marked, XRepeat::Unmarked}) {
            SCOPED_TRACE(std::string(name) + (how == XRepeat::Marked ? ", marked" : ", unmarked"));
            {
                // Pressed in the control's window (a pressed "a" shows the completions itself).
                fwtest::PopupList list(kind);
                list.Focus();
                fwtest::XKeyDown(Key::A);
                if (!list.Shown()) list.Open();
                ASSERT_TRUE(list.Shown());
                fwtest::XRepeatKey(Key::A, 3, how);
                EXPECT_EQ(3, list.KeyPressesReached());
            }
            {
                // Pressed in another window: none of its repeats reach the list.
                fwtest::PopupList list(kind);
                fwtest::Focus(*text);
                fwtest::XKeyDown(Key::One);
                list.Focus();
                list.Open();
                ASSERT_TRUE(list.Shown());
                const int before = list.KeyPressesReached();
                fwtest::XRepeatKey(Key::One, 3, how);
                EXPECT_EQ(before, list.KeyPressesReached());
            }
        }
    }
}

// A key pressed in a menu or a combo box's list is held there: closing the list with it passes none of
// its repeats to the window behind. A completion list hands its keys to its field, so a key typed while
// it shows goes on typing there when the list closes.
TEST_F(FrameworkWindowKeys, AKeyPressedInAPopupIsHeldWhereItActs) {
    using Kind = fwtest::PopupList::Kind;
    for (XRepeat how : {XRepeat::Marked, XRepeat::Unmarked}) {
        SCOPED_TRACE(how == XRepeat::Marked ? "marked" : "unmarked");
        for (Kind kind : {Kind::ComboBox, Kind::Menu}) {
            fwtest::PopupList list(kind);
            list.Focus();
            list.Open();
            ASSERT_TRUE(list.Shown());
            fwtest::XKeyDown(Key::Escape);
            ASSERT_FALSE(list.Shown());
            const int before = list.KeyPressesReachedItsWindow();
            fwtest::XRepeatKey(Key::Escape, 3, how);
            EXPECT_EQ(before, list.KeyPressesReachedItsWindow()) << (kind == Kind::Menu ? "menu" : "combo box");
        }
        fwtest::PopupList completions(Kind::Completions);
        completions.Focus();
        completions.Open();
        ASSERT_TRUE(completions.Shown());
        fwtest::XKeyDown(Key::One);  // "a1" completes nothing: the list closes
        ASSERT_FALSE(completions.Shown());
        const int before = completions.KeyPressesReachedItsWindow();
        fwtest::XRepeatKey(Key::One, 3, how);
        EXPECT_EQ(before + 3, completions.KeyPressesReachedItsWindow()) << "completions";
    }
}

// What the user's key or click opens answers at once; what opens by itself (a timer's box, here also
// while a box the user opened is up) ignores keys and clicks at first, its buttons disabled.
TEST_F(FrameworkWindowKeys, ABoxNoKeyOrClickOpenedIgnoresInputAtFirst) {
    fwtest::ShowMessageBoxes(true);
    fwtest::SetUnpromptedBoxHold(200);
    Timer& timer = window->AddControl<Timer>("timer");
    struct Seen {
        bool enabledAtFirst, tookReturnAtOnce;
    };
    std::vector<Seen> seen;
    std::vector<std::string> answers;
    bool nestTimer = false;
    auto ask = [&] {
        MessageDialog dialog;
        dialog.CancelButton.Visible = true;
        MessageDialogButton* answer = dialog.ShowModal();
        answers.push_back(answer == &dialog.ActionButton ? "action" : answer ? "cancel" : "none");
    };
    send->Action = [&](PushButton&) { ask(); };
    timer.Action = [&](Timer&) { ask(); };
    fwtest::SetDialogHook([&](const fwtest::ShownDialog&) {
        const bool enabled = fwtest::OpenMessageBox().buttonsEnabled;
        if (std::exchange(nestTimer, false)) {
            const size_t before = answers.size();
            timer.SetPeriod(1);
            timer.SetMode(1);
            ASSERT_TRUE(fwtest::WaitUntil([&] { return answers.size() > before; }, 5000));
            seen.push_back({enabled, true});
            return;  // closes with no button pressed
        }
        fwtest::PressKey(Key::Return);
        const bool tookReturn = !fwtest::OpenMessageBox().shown;
        seen.push_back({enabled, tookReturn});
        if (tookReturn) return;
        fwtest::PressKey(Key::Escape);
        fwtest::ClickMessageBoxButton("Cancel");
        EXPECT_TRUE(fwtest::OpenMessageBox().shown) << "a key or click answered a box that was holding";
        ASSERT_TRUE(fwtest::WaitUntil([] { return fwtest::OpenMessageBox().buttonsEnabled; }, 5000));
        fwtest::PressKey(Key::Return);
    });
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<bool> enabledAtFirst, tookReturnAtOnce;  // innermost box first
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {"a click", [&] { fwtest::Click(*send); }, {true}, {true}, {"action"}},
        {"Return", [&] {
             fwtest::Focus(*other);
             fwtest::PressKey(Key::Return);
         }, {true}, {true}, {"action"}},
        {"a timer", [&] {
             timer.SetPeriod(1);
             timer.SetMode(1);
             fwtest::WaitUntil([&] { return !answers.empty(); }, 5000);
         }, {false}, {false}, {"action"}},
        {"a timer while the user's box is up", [&] {
             nestTimer = true;
             fwtest::Click(*send);
         }, {false, true}, {false, true}, {"action", "none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        answers.clear();
        c.open();
        std::vector<bool> enabledAtFirst, tookReturn;
        for (const Seen& s : seen) {
            enabledAtFirst.push_back(s.enabledAtFirst);
            tookReturn.push_back(s.tookReturnAtOnce);
        }
        EXPECT_EQ(c.enabledAtFirst, enabledAtFirst);
        EXPECT_EQ(c.tookReturnAtOnce, tookReturn);
        EXPECT_EQ(c.answers, answers);
    }
}

TEST_F(FrameworkWindowKeys, EscapePressesTheCancelButtonOnce) {
    other->SetCancel(true);
    fwtest::Focus(*send);
    fwtest::HoldKey(Key::Escape, 3);
    EXPECT_EQ((std::vector<std::string>{"other"}), pressed);
}

}  // namespace
