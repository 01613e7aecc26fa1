// The placement rule the About, main and authorisation windows share.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mCodebaseStd.h"
#include "support/CacheFile.h"

using namespace mCodeBaseGlv;

namespace {
// Each test resets the framework and the hand-over state, sets the file-name constants, and sets
// up the local cache again. The only placement rows a Restore can find are the ones the test
// itself wrote with SQL_s_Cache_UpdateWindowPosition or Store.
class ShellPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::Reset();
        testsupport::ResetHandOver();
        mCodebaseStd::sSetFileNameConstants();
        mCodebaseStd::sSetupLocalCache();
    }
    void TearDown() override {
        for (auto& w : OpenWindows()) w->Close();
    }

    // The minimums are set before Restore is called. The tests expect Restore to raise stored
    // sizes to them, and to use them as the size when nothing is stored.
    static std::shared_ptr<Window> NewWindow(int minWidth, int minHeight) {
        auto w = std::make_shared<Window>();
        w->Constructor();
        w->SetMinWidth(minWidth);
        w->SetMinHeight(minHeight);
        return w;
    }

    // Counts the rows in csh_win_main for one window name. Store must update an existing row in
    // place, so any count above one means a second row was inserted.
    static size_t RowCount(const std::string& name) {
        return testsupport::QueryCache("SELECT win_name FROM csh_win_main WHERE win_name = ?", {"win_name"}, {name})
            .size();
    }
};
}  // namespace

// With no stored row and no earlier window, Restore gives the minimum size at 100,140. A missing
// table gives 20,60 instead.
TEST_F(ShellPlacement, FirstWindowOfAFirstRunOpensAtMinimumSize) {
    auto w = NewWindow(260, 160);
    WindowPlacement::Restore(*w, "About");
    EXPECT_EQ(w->Width(), 260);
    EXPECT_EQ(w->Height(), 160);
    EXPECT_EQ(w->Left(), 100);
    EXPECT_EQ(w->Top(), 140);
}

// Stored positions below the floors are raised to them: 5,30 becomes 20,60, and 19,59 becomes
// 20,60. A stored 0,0 opens at 100,140. Negative values pass through unchanged, so -40,-10 stays.
TEST_F(ShellPlacement, FloorsForLeftAndTop) {
    struct Case { int left, top, expectLeft, expectTop; };
    const Case cases[] = {
        {0, 0, 100, 140}, {5, 30, 20, 60}, {19, 59, 20, 60}, {20, 60, 20, 60},
        {-40, -10, -40, -10}, {-300, 500, -300, 500}, {1, 1, 20, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
        // The arguments are height, width, left, top and transparency, in that order, as the cases
        // in SizeNotBelowTheMinimum show. Here that is 300 high and 400 wide.
        mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Twitter", 300, 400, c.left, c.top, 90);
        auto w = NewWindow(200, 150);
        WindowPlacement::Restore(*w, "Twitter");
        EXPECT_EQ(w->Left(), c.expectLeft);
        EXPECT_EQ(w->Top(), c.expectTop);
        w->Close();
    }
}

// Each dimension is raised to its own minimum on its own: 149x900 becomes 150x900, 150x199 becomes
// 150x200, and 100x120 becomes 150x200.
TEST_F(ShellPlacement, SizeNotBelowTheMinimum) {
    struct Case { int height, width, expectHeight, expectWidth; };
    const Case cases[] = {{100, 120, 150, 200}, {400, 500, 400, 500}, {150, 199, 150, 200}, {149, 900, 150, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "x" << c.width);
        mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Authorise", c.height, c.width, 200, 200, 90);
        auto w = NewWindow(200, 150);
        WindowPlacement::Restore(*w, "Authorise");
        EXPECT_EQ(w->Height(), c.expectHeight);
        EXPECT_EQ(w->Width(), c.expectWidth);
        w->Close();
    }
}

// The first Restore finds no row. Both Store calls must then land on the same row, and a fresh
// Restore must read back the last left, top and width. The stored transparency must be readable
// through GETpWinTransp.
TEST_F(ShellPlacement, StoreTwiceKeepsOneRowWithTheLastPlace) {
    auto w = NewWindow(200, 150);
    WindowPlacement::Restore(*w, "Authorise");
    w->SetLeft(250);
    w->SetTop(180);
    WindowPlacement::Store(*w, "Authorise", 90);
    EXPECT_EQ(RowCount("Authorise"), 1u);
    w->SetLeft(260);
    w->SetWidth(420);
    WindowPlacement::Store(*w, "Authorise", 90);
    EXPECT_EQ(RowCount("Authorise"), 1u);

    auto again = NewWindow(200, 150);
    WindowPlacement::Restore(*again, "Authorise");
    EXPECT_EQ(again->Left(), 260);
    EXPECT_EQ(again->Top(), 180);
    EXPECT_EQ(again->Width(), 420);
    EXPECT_EQ(GETpWinTransp(), 90);
}

// About has no row of its own, so it takes the size, place and transparency of the window restored
// before it. Borrowing them must not write an About row.
TEST_F(ShellPlacement, WindowWithoutRowTakesThePreviousWindowsPlace) {
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Twitter", 400, 500, 300, 200, 90);
    auto main = NewWindow(300, 200);
    WindowPlacement::Restore(*main, "Twitter");
    auto about = NewWindow(260, 160);
    WindowPlacement::Restore(*about, "About");
    EXPECT_EQ(about->Height(), 400);
    EXPECT_EQ(about->Width(), 500);
    EXPECT_EQ(about->Left(), 300);
    EXPECT_EQ(about->Top(), 200);
    EXPECT_EQ(GETpWinTransp(), 90);
    EXPECT_EQ(RowCount("About"), 0u);
}

// The cache file is recreated without its table. Restore then falls back to the minimum size at
// the 20,60 floors, and Store against the missing table must not show any dialog.
TEST_F(ShellPlacement, CacheWithoutTableGivesMinimumSizeAtTheFloors) {
    std::remove(testsupport::CachePath().c_str());
    testsupport::CreateCacheWithoutTable();
    auto w = NewWindow(260, 160);
    WindowPlacement::Restore(*w, "About");
    EXPECT_EQ(w->Width(), 260);
    EXPECT_EQ(w->Height(), 160);
    EXPECT_EQ(w->Left(), 20);
    EXPECT_EQ(w->Top(), 60);
    WindowPlacement::Store(*w, "About", 100);
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}
