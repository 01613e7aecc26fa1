// Controls: text area limits and TextChange, buttons, canvas double clicks, pictures.
#include <gtest/gtest.h>

#include "framework/Controls.h"
#include "framework/Picture.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"

namespace {

// Each test gets a new window: SetUp calls Constructor before any control is added, and TearDown
// closes it, so controls from one test never reach the next.
struct ControlsFixture : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    void SetUp() override { window->Constructor(); }
    void TearDown() override { window->Close(); }
};

using FrameworkControls = ControlsFixture;

// Each case sets a limit, puts text in by program, types more, and checks what stays. For example,
// limit 5 with "abc" already there and "defg" typed accepts only "de", which gives "abcde". Limit
// 0 accepts everything typed.
TEST_F(FrameworkControls, TextAreaLimitAppliesToTypingNotToTheProgram) {
    struct Case {
        int limit;
        std::string before, typed, expected;
    };
    const Case cases[] = {
        {5, "", "abcdefgh", "abcde"},
        {5, "abc", "defg", "abcde"},
        {5, "abcde", "x", "abcde"},
        {0, "", "abcdefgh", "abcdefgh"},
        {3, "", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xC3\xA4\xC3\xB6\xC3\xBC"},    // counted in characters
        {2, "", "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80"},                    // a character beyond 16 bits
    };
    // All the cases add their areas to the same window, so n gives each one its own name, txt0 to
    // txt5.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto& area = window->AddControl<TextArea>("txt" + std::to_string(n++));
        area.SetLimitText(c.limit);
        area.SetText(c.before);
        fwtest::TypeText(area, c.typed);
        EXPECT_EQ(area.Text(), c.expected);
    }

    // The program itself may set more.
    auto& area = window->AddControl<TextArea>("program");
    // The limit is 3 but SetText puts in six characters and all six stay, so only typing is cut.
    area.SetLimitText(3);
    area.SetText("abcdef");
    EXPECT_EQ(area.Text(), "abcdef");
}

TEST_F(FrameworkControls, TextChangeFollowsEveryChange) {
    auto& area = window->AddControl<TextArea>("txt");
    std::vector<std::string> seen;
    // The handler records the text it sees on each call. Three changes (SetText, one typed key,
    // clearing to empty) give three entries, in order.
    area.TextChange = [&](TextArea& a) { seen.push_back(a.Text()); };
    area.SetText("hello");
    fwtest::TypeText(area, "!");
    area.SetText("");
    EXPECT_EQ(seen, (std::vector<std::string>{"hello", "hello!", ""}));
}

TEST_F(FrameworkControls, HiddenSelectionShowsOnlyWhileTheTextAreaHasTheFocus) {
    struct Case { bool hide; bool showsWithoutFocus; };
    int n = 0;
    // Only a hidden selection is expected to vanish when the focus leaves. In both cases it shows
    // again once the area gets the focus back.
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.hide ? "hidden" : "kept");
        auto& area = window->AddControl<TextArea>("txt" + std::to_string(n));
        auto& other = window->AddControl<PushButton>("pb" + std::to_string(n++));
        area.SetWidth(200);
        area.SetHeight(40);
        area.SetHideSelection(c.hide);
        area.SetTextColor(Color(0x000080));  // a later text colour keeps the selection hidden
        area.SetText("some words to select");
        fwtest::Focus(area);
        fwtest::SelectAll(area);
        EXPECT_TRUE(fwtest::SelectionShows(area));
        // The focus moves to a button in the same window, which is the only way this test takes
        // the focus from the area.
        fwtest::Focus(other);
        EXPECT_EQ(fwtest::SelectionShows(area), c.showsWithoutFocus);
        fwtest::Focus(area);
        EXPECT_TRUE(fwtest::SelectionShows(area));
    }
}

TEST_F(FrameworkControls, PushButtonActsOnlyWhenEnabled) {
    auto& button = window->AddControl<PushButton>("pb");
    button.SetCaption("Send");
    int pressed = 0;
    button.Action = [&](PushButton&) { ++pressed; };
    button.Push();
    // A disabled button ignores Push, so the second Push never reaches Action and pressed stays at
    // 1. The caption is unchanged.
    button.SetEnabled(false);
    button.Push();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(button.Caption(), "Send");
}

TEST_F(FrameworkControls, CanvasDoubleClickGivesCanvasCoordinates) {
    auto& container = window->AddControl<RoundRectangle>("rr");
    container.SetLeft(20);
    container.SetTop(10);
    container.SetWidth(200);
    container.SetHeight(100);
    // The canvas sits inside the rounded rectangle. The double click at (5, 7) is expected to
    // arrive as (5, 7), measured from the canvas itself and not from the window or the container.
    auto& canvas = window->AddControl<Canvas>("can", &container);
    canvas.SetLeft(40);
    canvas.SetTop(30);
    canvas.SetWidth(46);
    canvas.SetHeight(60);
    std::vector<std::pair<int, int>> clicks;
    canvas.DoubleClick = [&](Canvas&, int x, int y) { clicks.emplace_back(x, y); };
    fwtest::DoubleClick(canvas, 5, 7);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{5, 7}}));

    // Moving the container carries what it holds.
    container.SetLeft(30);
    // Left is read in window terms: the container moves from 20 to 30, so the canvas moves from 40
    // to 50.
    EXPECT_EQ(canvas.Left(), 50);
    EXPECT_EQ(canvas.Container(), &container);
}

TEST_F(FrameworkControls, ProgressBarKeepsSixtyFourBitValues) {
    auto& bar = window->AddControl<ProgressBar>("pb");
    // 5 << 32 and 3 << 32 do not fit in 32 bits, so an exact read-back shows that the full 64 bits
    // are kept. A maximum of 0 is accepted as well.
    bar.SetMaximum(int64_t{5} << 32);
    bar.SetValue(int64_t{3} << 32);
    EXPECT_EQ(bar.Maximum(), int64_t{5} << 32);
    EXPECT_EQ(bar.Value(), int64_t{3} << 32);
    bar.SetMaximum(0);
    EXPECT_EQ(bar.Maximum(), 0);
}

// A download reports progress many times a second: each report must not wait for a paint, and the
// bar must still show the last value.
TEST_F(FrameworkControls, ProgressBarPaintsNewValuesFromTheEventLoop) {
    auto& bar = window->AddControl<ProgressBar>("pb");
    bar.SetMaximum(100);
    window->Show();
    fwtest::ProcessEvents(50);
    // For each value, SetValue alone must trigger no paint, and 50 ms of event processing must
    // then trigger at least one.
    for (int64_t value : {50, 100}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(fwtest::PaintsDuring(bar, [&] { bar.SetValue(value); }), 0);
        EXPECT_GE(fwtest::PaintsDuring(bar, [] { fwtest::ProcessEvents(50); }), 1);
    }
}

TEST_F(FrameworkControls, LabelPropertiesReadBackAfterTheWindowCloses) {
    auto& label = window->AddControl<Label>("stt");
    label.SetText("AT");
    label.SetTextAlign(3);
    label.SetTextFont("SmallSystem");
    label.SetBold(true);
    // The window is closed and events are processed, yet every label property must still read back
    // as it was set.
    window->Close();
    fwtest::ProcessEvents(20);
    EXPECT_EQ(label.Text(), "AT");
    EXPECT_EQ(label.TextAlign(), 3);
    EXPECT_EQ(label.TextFont(), "SmallSystem");
    EXPECT_TRUE(label.Bold());
}

// A help tag is shown as the text it is, markup and all.
TEST_F(FrameworkControls, HelpTagShowsItsTextAsItIs) {
    auto& label = window->AddControl<Label>("stt");
    // The second tag holds markup and an ampersand. The tooltip is expected to match it exactly.
    for (const std::string tag : {"Too many levels of symbolic links", "<b>bold</b> & <a href=\"x\">link</a>"}) {
        label.SetHelpTag(tag);
        EXPECT_EQ(tag, fwtest::ShownToolTip(label));
    }
}

TEST(FrameworkPicture, OpenGivesNilForMissingOrNonPictureFiles) {
    std::string source = __FILE__;
    // Everything from the last "/tests/" on is cut away. For example, ".../repo/tests/gui/F.cpp"
    // becomes ".../repo", the folder that holds resources.
    std::string root = source.substr(0, source.rfind("/tests/"));
    auto icon = Picture::Open(root + "/resources/kestrune.png");
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(icon->Width(), 0);
    EXPECT_EQ(Picture::Open(root + "/resources/missing.png"), nullptr);
    // This source file exists but is not a picture, so Open is expected to return nullptr for it.
    EXPECT_EQ(Picture::Open(source), nullptr);
}

}  // namespace
