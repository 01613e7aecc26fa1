// Message boxes, Dock badges and window transitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/Exceptions.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "kit/Transitions.h"
#include "shell/Kestrune.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mCodebaseStd.h"
#include "support/CacheFile.h"
#include "support/MessageBoxLines.h"

namespace {
class ShellMessages : public ::testing::Test {
protected:
    // Each test begins from a reset test framework and a newly registered application.
    void SetUp() override {
        fwtest::Reset();
        RegisterApplication(std::make_shared<Kestrune>());
    }
};

using Events = std::vector<std::string>;
}  // namespace

TEST_F(ShellMessages, BoxesCarryTheirFieldsAndTheTextUnchanged) {
    // Newlines, a carriage return and trailing whitespace must reach the box unchanged. The
    // warning uses icon 1 and the information box icon 0.
    const std::string text = "first line\nsecond\rthird  \t";
    mCodebaseStd::sDisplayWarningMessage(text);
    mCodebaseStd::sDisplayInformationMessage(text);
    const auto& shown = fwtest::ShownDialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, "message");
    EXPECT_EQ(shown[0].icon, 1);
    EXPECT_EQ(shown[0].message, "WARNING:");
    EXPECT_EQ(shown[0].explanation, text);
    EXPECT_EQ(shown[1].kind, "message");
    EXPECT_EQ(shown[1].icon, 0);
    EXPECT_EQ(shown[1].message, "INFORMATION:");
    EXPECT_EQ(shown[1].explanation, text);
    // Modal, not within a window.
    EXPECT_EQ(shown[0].parentTitle, "");
}

TEST_F(ShellMessages, BoxesShowTheProgramsTextsLineForLineAndMarkupAsText) {
    fwtest::ShowMessageBoxes(true);
    // The installation text, the cache warnings of an unusable cache file, an unhandled exception.
    mCodebaseStd::sUpdateMessage();
    mCodebaseStd::sSetFileNameConstants();
    // A directory at the cache's path makes the cache file unusable; the cache warnings are the
    // boxes between the installation text and the exception.
    std::filesystem::create_directories(testsupport::CachePath());
    mCodebaseStd::sSetupLocalCache();
    IOException error("Permission denied", 13);
    App().Event_UnhandledException(error);
    // Text from outside stays text: no heading, link, line break or picture.
    mCodebaseStd::sDisplayWarningMessage("<h1>Kestrune</h1>\r<a href=\"http://127.0.0.1/\">site</a><br>"
                                         "\r\n<img src=\"/etc/hostname\">&amp; more\n");
    ASSERT_EQ(fwtest::ShownDialogs().size(), 5u);
    for (const fwtest::ShownDialog& shown : fwtest::ShownDialogs()) {
        SCOPED_TRACE(shown.explanation);
        testsupport::ExpectShownLineForLine(shown);
        // Only one message line is expected, so the heading never wraps and markup never adds
        // lines.
        EXPECT_EQ(1, shown.box.messageLines);
    }
}

TEST_F(ShellMessages, ALongLineFromOutsideWrapsWithEveryCharacterShown) {
    std::string paragraph;
    // 400 numbered words must wrap to at least 11 lines.
    for (int i = 0; i < 400; ++i) paragraph += "word" + std::to_string(i) + " ";
    paragraph.pop_back();
    // No place to break between words in it, as in a server's token.
    std::string token;
    // Since 7 and 36 share no factor, i * 7 % 36 visits all 36 characters before repeating, giving
    // a mixed token with no space to break at.
    for (int i = 0; i < 300; ++i) token += "abcdefghijklmnopqrstuvwxyz0123456789"[i * 7 % 36];
    struct Case {
        const char* name;
        std::string text;
        int minLines;
    };
    const Case cases[] = {
        {"a paragraph of 400 words", paragraph, 11},
        {"one unbroken 300-character token", "The server answered: " + token + " (no token).", 3},
    };
    fwtest::ShowMessageBoxes(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mCodebaseStd::sDisplayInformationMessage(c.text);
        const fwtest::MessageBoxView& box = fwtest::ShownDialogs().back().box;
        ASSERT_TRUE(box.shown);
        EXPECT_EQ(c.text, box.explanation);
        std::string shown;
        for (const std::string& line : box.explanationShown) shown += line;
        // The shown lines joined equal the text, so wrapping neither inserted nor dropped a
        // character.
        EXPECT_EQ(c.text, shown);  // every character on a line, none cut off at the box's edge
        EXPECT_GE(box.explanationLines, c.minLines);
        EXPECT_LE(box.textRight, box.width);
        EXPECT_TRUE(box.wholeTextShows);
    }
}

TEST_F(ShellMessages, MacintoshBadgeIsDrawnBeforeAndResetAfterTheBox) {
    mCodeBaseGlv::SETpPlatform("M");
    Events whileOpen;
    // The hook records the dock events at the moment each box opens: the badge and an update come
    // before the box, and a reset and an update after it.
    fwtest::SetDialogHook([&](const fwtest::ShownDialog&) { whileOpen = fwtest::DockEvents(); });

    mCodebaseStd::sDisplayWarningMessage("w");
    EXPECT_EQ(whileOpen, (Events{"caution 15,16", "update"}));
    EXPECT_EQ(fwtest::DockEvents(), (Events{"caution 15,16", "update", "reset", "update"}));

    mCodebaseStd::sDisplayInformationMessage("i");
    // whileOpen keeps both boxes' events, so index 6 of the final eight is the reset after the
    // second box.
    EXPECT_EQ(whileOpen, (Events{"caution 15,16", "update", "reset", "update", "note 15,16", "update"}));
    EXPECT_EQ(fwtest::DockEvents().size(), 8u);
    EXPECT_EQ(fwtest::DockEvents().back(), "update");
    EXPECT_EQ(fwtest::DockEvents()[6], "reset");
    // The hook is cleared here so it does not run for boxes outside this test.
    fwtest::SetDialogHook(nullptr);
}

TEST_F(ShellMessages, OtherPlatformsLeaveTheDockAlone) {
    // Only an uppercase M touches the dock; a lowercase "m" leaves it alone like the other
    // letters.
    for (const char* letter : {"L", "W", "", "m"}) {
        SCOPED_TRACE(letter);
        fwtest::Reset();
        mCodeBaseGlv::SETpPlatform(letter);
        mCodebaseStd::sDisplayWarningMessage("w");
        mCodebaseStd::sDisplayInformationMessage("i");
        EXPECT_EQ(fwtest::ShownDialogs().size(), 2u);
        EXPECT_TRUE(fwtest::DockEvents().empty());
    }
}

TEST(ShellTransitions, NamesGiveTheWindowServerCodes) {
    // Names that are not recognised leave a field at -1. Matching is case-sensitive, as "flip" and
    // "left" show, and Spin leaves the type while Sideways leaves the option.
    struct Case { const char* type; const char* direction; int transitionType, option; };
    // -1: the field kept what the request held before.
    const Case cases[] = {
        {"Flip", "Left", 9, 1},    {"WarpFade", "Up", 5, 8},  {"Cube", "Right", 7, 2},
        {"Flip", "Down", 9, 0},    {"Spin", "Left", -1, 1},   {"Cube", "Sideways", 7, -1},
        {"flip", "left", -1, -1},  {"", "", -1, -1},
    };
    for (const Case& c : cases) {
        CGSTransitionRequestMBS request;
        request.TransitionType = -1;
        request.TransitionOption = -1;
        mCodebaseStd::sSetTransitionCodes(request, c.type, c.direction);
        EXPECT_EQ(request.TransitionType, c.transitionType) << c.type;
        EXPECT_EQ(request.TransitionOption, c.option) << c.direction;
    }
}

// The request is built by hand first to show that the offscreen platform refuses the transition.
// Of the flags 0, 1 and 2 passed just before the window, only 1 reports that failure with a
// warning.
TEST(ShellTransitions, NoTransitionReportsOnlyWithFlagOne) {
    fwtest::Reset();
    RegisterApplication(std::make_shared<Kestrune>());
    auto window = std::make_shared<Window>();
    window->Constructor();
    window->SetTitle("closing");
    // The offscreen platform makes no transition.
    CGSConnectionMBS connection;
    CGSTransitionRequestMBS request;
    request.Win = connection.CGSWindow(*window);
    ASSERT_FALSE(connection.NewTransition(request));

    mCodebaseStd::sFXWindowTransition("Flip", "Left", 1, 0, *window);
    mCodebaseStd::sFXWindowTransition("Flip", "Left", 1, 2, *window);
    EXPECT_TRUE(fwtest::ShownDialogs().empty());

    mCodebaseStd::sFXWindowTransition("Flip", "Left", 1, 1, *window);
    ASSERT_EQ(fwtest::ShownDialogs().size(), 1u);
    EXPECT_EQ(fwtest::ShownDialogs()[0].icon, 1);
    EXPECT_EQ(fwtest::ShownDialogs()[0].message, "WARNING:");
    EXPECT_EQ(fwtest::ShownDialogs()[0].explanation, "CGS Transition Failed ...");
    window->Close();
}
