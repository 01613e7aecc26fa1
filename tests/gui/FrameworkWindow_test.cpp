// Windows: build order, closing, geometry, the open-window list, timers.
#include <gtest/gtest.h>

#include <limits>

#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Menu.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"

namespace {

// Appends the name of each hook in the order the framework calls it.
class RecordingWindow : public Window {
public:
    std::vector<std::string> events;
    void Layout() override { events.push_back("Layout"); }
    void CreateControls() override { events.push_back("CreateControls"); }
    void AddMenuHandlers() override { events.push_back("AddMenuHandlers"); }
    void Event_Open() override { events.push_back("Open"); }
    void Event_Close() override { events.push_back("Close"); }
};

// A distinct subclass, so ImplicitWindow can be asked for it apart from its base.
class OtherWindow : public RecordingWindow {};

// Runs the event loop in its Close event, as a window transition does.
class AnimatedWindow : public RecordingWindow {
public:
    // Because it runs events while closing, the timer test can check that no tick slips in during
    // that nested loop.
    void Event_Close() override {
        RecordingWindow::Event_Close();
        fwtest::ProcessEvents(100);
    }
};

// Each window built this way is already open, since Constructor raises Open last.
template <class T>
std::shared_ptr<T> build() {
    auto w = std::make_shared<T>();
    w->Constructor();
    return w;
}

TEST(FrameworkWindow, BuildsInOrderAndClosesOnce) {
    auto w = build<RecordingWindow>();
    EXPECT_EQ(w->events, (std::vector<std::string>{"Layout", "CreateControls", "AddMenuHandlers", "Open"}));
    EXPECT_TRUE(w->IsOpen());

    w->Close();
    // A second Close must do nothing: exactly one Close event is expected.
    w->Close();
    fwtest::ProcessEvents(50);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(std::count(w->events.begin(), w->events.end(), "Close"), 1);
    EXPECT_TRUE(OpenWindows().empty());
}

TEST(FrameworkWindow, CloseBoxRaisesCloseOnceAndLetsTheWindowGo) {
    std::weak_ptr<RecordingWindow> weak;
    {
        // The only strong reference in the test ends with this block, so the later expiry check
        // shows the framework released the window.
        auto w = build<RecordingWindow>();
        weak = w;
        fwtest::ProcessEvents(20);
        fwtest::ClickCloseBox(*w);
        EXPECT_FALSE(w->IsOpen());
        EXPECT_EQ(w->events.back(), "Close");
        EXPECT_EQ(std::count(w->events.begin(), w->events.end(), "Close"), 1);
    }
    // The framework held the open window; once closed, nothing keeps it.
    EXPECT_TRUE(fwtest::WaitUntil([&] { return weak.expired(); }, 5000));
}

class SizedWindow : public Window {
public:
    std::shared_ptr<::MenuBar> bar;
    void Layout() override {
        if (bar) SetMenuBar(bar);
        // These bounds (400 to 900 wide, 150 to 700 high) are the limits the range cases below
        // clamp to.
        SetWidth(558);
        SetHeight(189);
        SetMinWidth(400);
        SetMinHeight(150);
        SetMaxWidth(900);
        SetMaxHeight(700);
        SetLeft(60);
        SetTop(95);
        SetTitle("Sized");
    }
};

std::shared_ptr<MenuBar> smallBar() {
    auto bar = std::make_shared<MenuBar>();
    auto file = std::make_shared<MenuItem>();
    file->SetName("FileMenu");
    file->SetText("&File");
    auto item = std::make_shared<MenuItem>();
    item->SetName("FileNew");
    item->SetText("New");
    file->Append(item);
    bar->Append(file);
    return bar;
}

TEST(FrameworkWindow, GeometryReadsBackWhatWasSet) {
    // Each check runs both without and with a menu bar and expects the same numbers either way.
    for (bool withBar : {false, true}) {
        SCOPED_TRACE(withBar ? "with menu bar" : "without menu bar");
        auto w = std::make_shared<SizedWindow>();
        if (withBar) w->bar = smallBar();
        w->Constructor();
        fwtest::ProcessEvents(50);
        EXPECT_EQ(w->Left(), 60);
        EXPECT_EQ(w->Top(), 95);
        EXPECT_EQ(w->Width(), 558);
        EXPECT_EQ(w->Height(), 189);
        EXPECT_EQ(w->MinWidth(), 400);
        EXPECT_EQ(w->MaxHeight(), 700);
        EXPECT_EQ(w->Title(), "Sized");

        // Moved and resized while shown.
        w->SetLeft(200);
        w->SetTop(150);
        w->SetWidth(640);
        w->SetHeight(480);
        fwtest::ProcessEvents(50);
        EXPECT_EQ(w->Left(), 200);
        EXPECT_EQ(w->Top(), 150);
        EXPECT_EQ(w->Width(), 640);
        EXPECT_EQ(w->Height(), 480);
        w->Close();
    }
}

TEST(FrameworkWindow, FixedSizeWindowKeepsItsSizeAndControlsFollowTheirLocks) {
    auto w = build<RecordingWindow>();
    // Resizeable(false) does not block SetWidth and SetHeight from code: the window still becomes
    // 400 x 260 below.
    w->SetResizeable(false);
    w->SetWidth(300);
    w->SetHeight(200);
    auto& stretched = w->AddControl<Label>("stretched");
    stretched.SetLeft(10);
    stretched.SetTop(10);
    stretched.SetWidth(280);
    stretched.SetHeight(20);
    // Locked left (it keeps Left 10) and right, so it stretches with the window: 280 + (400 - 300)
    // = 380.
    stretched.SetLockRight(true);
    auto& pinned = w->AddControl<PushButton>("pinned");
    pinned.SetLeft(200);
    pinned.SetTop(170);
    // Locked only right and bottom, so it moves by the size change: 200 + 100 = 300 and 170 + 60 =
    // 230.
    pinned.SetLockLeft(false);
    pinned.SetLockTop(false);
    pinned.SetLockRight(true);
    pinned.SetLockBottom(true);

    w->SetWidth(400);
    w->SetHeight(260);
    fwtest::ProcessEvents(50);
    EXPECT_EQ(w->Width(), 400);
    EXPECT_EQ(w->Height(), 260);
    EXPECT_FALSE(w->Resizeable());
    EXPECT_EQ(stretched.Width(), 380);
    EXPECT_EQ(stretched.Left(), 10);
    EXPECT_EQ(pinned.Left(), 300);
    EXPECT_EQ(pinned.Top(), 230);
    EXPECT_EQ(w->ControlByName<PushButton>("pinned"), &pinned);
    // The lookup checks the type as well as the name, so asking for the wrong type gives nullptr.
    EXPECT_EQ(w->ControlByName<Label>("pinned"), nullptr);

    // A container resized directly carries its contents by the same locks.
    auto& box = w->AddControl<RoundRectangle>("box");
    box.SetWidth(100);
    box.SetHeight(100);
    // The second argument makes the label a child of the box, so it follows the box's size instead
    // of the window's.
    auto& inside = w->AddControl<Label>("inside", &box);
    inside.SetWidth(80);
    inside.SetHeight(80);
    inside.SetLockRight(true);
    inside.SetLockBottom(true);
    // The box grows by 50 x 20, so the label locked on all sides grows from 80 x 80 to 130 x 100.
    box.SetWidth(150);
    box.SetHeight(120);
    EXPECT_EQ(inside.Width(), 130);
    EXPECT_EQ(inside.Height(), 100);
    w->Close();
}

TEST(FrameworkWindow, SizeStaysWithinMinimumAndMaximumAndPlacesWithinRange) {
    constexpr int32_t kHuge = std::numeric_limits<int32_t>::max();
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    struct Case {
        bool fixed;  // minimum equals maximum
        int32_t width, height, left, top;
        int expectWidth, expectHeight, expectLeft, expectTop;
    };
    // Sizes clamp to the bounds (100 x 50 becomes 400 x 150, 30000 becomes 900 x 700). Positions
    // are kept as given, even when negative, but are held within -32000 to 32000. The fixed cases
    // force every size to 260 x 160, including 0 and -5.
    const Case cases[] = {
        {false, 640, 480, 200, 150, 640, 480, 200, 150},
        {false, 100, 50, -300, -10, 400, 150, -300, -10},
        {false, 30000, 30000, 0, 0, 900, 700, 0, 0},
        {false, kHuge, kHuge, kHuge, kHuge, 900, 700, 32000, 32000},
        {false, kLowest, kLowest, kLowest, kLowest, 400, 150, -32000, -32000},
        {true, 558, 189, 60, 95, 260, 160, 60, 95},
        {true, kHuge, kHuge, kHuge, kHuge, 260, 160, 32000, 32000},
        {true, 0, -5, 20, 60, 260, 160, 20, 60},
    };
    for (bool withBar : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (withBar ? "with bar " : "") << (c.fixed ? "fixed " : "") << c.width
                                            << "x" << c.height << " at " << c.left << "," << c.top);
            auto w = std::make_shared<SizedWindow>();
            if (withBar) w->bar = smallBar();
            w->Constructor();
            // These bounds are set after Constructor, so they replace SizedWindow's own and its
            // 558 x 189 becomes 260 x 160.
            if (c.fixed) {
                w->SetResizeable(false);
                w->SetMinWidth(260);
                w->SetMaxWidth(260);
                w->SetMinHeight(160);
                w->SetMaxHeight(160);
            }
            w->SetWidth(c.width);
            w->SetHeight(c.height);
            w->SetLeft(c.left);
            w->SetTop(c.top);
            EXPECT_EQ((std::vector<int>{w->Width(), w->Height(), w->Left(), w->Top()}),
                      (std::vector<int>{c.expectWidth, c.expectHeight, c.expectLeft, c.expectTop}));
            w->Close();
        }
    }
}

TEST(FrameworkWindow, ChangedBoundsApplyToThePresentSize) {
    // 558 is above the new maximum of 500, and 189 is below the new minimum of 200, so both values
    // are changed at once.
    auto w = build<SizedWindow>();  // 558 x 189
    w->SetMaxWidth(500);
    w->SetMinHeight(200);
    EXPECT_EQ(w->Width(), 500);
    EXPECT_EQ(w->Height(), 200);
    w->Close();
}

TEST(FrameworkWindow, ImplicitWindowFindsOnlyOpenWindowsAndFrontIsTheLastShown) {
    // Before any window is open, the lookup finds nothing.
    EXPECT_EQ(ImplicitWindow<OtherWindow>(), nullptr);
    auto a = build<RecordingWindow>();
    auto b = build<OtherWindow>();
    fwtest::ProcessEvents(50);
    EXPECT_EQ(FrontWindow(), b);
    EXPECT_EQ(ImplicitWindow<OtherWindow>(), b);
    // Every OtherWindow is a RecordingWindow too: the front one is found first.
    EXPECT_EQ(ImplicitWindow<RecordingWindow>(), b);

    a->Show();
    fwtest::ProcessEvents(50);
    EXPECT_EQ(FrontWindow(), a);
    // OpenWindows keeps opening order: bringing a to the front does not move it ahead of b.
    EXPECT_EQ(OpenWindows(), (std::vector<std::shared_ptr<Window>>{a, b}));

    b->Close();
    // A closed window is no longer found, even though the test still holds it.
    EXPECT_EQ(ImplicitWindow<OtherWindow>(), nullptr);
    EXPECT_EQ(ImplicitWindow<RecordingWindow>(), a);
    a->Close();
}

TEST(FrameworkWindow, TimerModes) {
    auto w = build<AnimatedWindow>();
    auto& once = w->AddControl<Timer>("once");
    auto& repeating = w->AddControl<Timer>("repeating");
    int onceCount = 0, repeatCount = 0;
    once.Action = [&](Timer&) { ++onceCount; };
    repeating.Action = [&](Timer&) { ++repeatCount; };
    // Mode 1 fires once and mode 2 repeats; this test sets the mode before the period, while the
    // one below sets the period first.
    once.SetMode(1);
    once.SetPeriod(10);
    repeating.SetMode(2);
    repeating.SetPeriod(10);

    EXPECT_TRUE(fwtest::WaitUntil([&] { return repeatCount >= 3; }, 10000));
    EXPECT_EQ(onceCount, 1);

    // Silent from the start of the window's closing, its Close event included.
    int stoppedAt = repeatCount;
    // AnimatedWindow runs 100 rounds of events inside its Close event; the repeating timer must
    // not fire during them or afterwards.
    w->Close();
    fwtest::ProcessEvents(100);
    EXPECT_EQ(repeatCount, stoppedAt);
}

TEST(FrameworkWindow, WindowClosedByItsOwnHandlerLastsUntilTheHandlerReturns) {
    std::weak_ptr<RecordingWindow> weak;
    bool done = false, aliveAfterModal = false;
    {
        auto w = build<RecordingWindow>();
        weak = w;
        auto& timer = w->AddControl<Timer>("closer");
        // Closes its own window and then runs a nested loop; the window must still exist when the
        // loop returns, and it is released only once the handler is done.
        timer.Action = [&](Timer& sender) {
            sender.ParentWindow().Close();
            fwtest::ProcessEvents(50);  // a modal dialog's inner loop
            aliveAfterModal = !weak.expired();
            done = true;
        };
        timer.SetPeriod(1);
        timer.SetMode(1);
    }
    ASSERT_TRUE(fwtest::WaitUntil([&] { return done; }, 10000));
    EXPECT_TRUE(aliveAfterModal);
    EXPECT_TRUE(fwtest::WaitUntil([&] { return weak.expired(); }, 5000));
}

TEST(FrameworkWindow, TimerModeZeroNeverFires) {
    auto w = build<RecordingWindow>();
    auto& timer = w->AddControl<Timer>("off");
    int count = 0;
    timer.Action = [&](Timer&) { ++count; };
    timer.SetPeriod(5);
    timer.SetMode(2);
    EXPECT_TRUE(fwtest::WaitUntil([&] { return count >= 1; }, 10000));
    // Mode 0 stops a timer that was repeating; the count must not move after this.
    timer.SetMode(0);
    int stoppedAt = count;
    fwtest::ProcessEvents(100);
    EXPECT_EQ(count, stoppedAt);
    w->Close();
}

}  // namespace
