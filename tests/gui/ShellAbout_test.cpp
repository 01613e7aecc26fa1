// The About window.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "shell/Kestrune.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mCodebaseStd.h"
#include "shell/mMenu.h"
#include "shell/mProgramInfo.h"
#include "shell/wAbout.h"
#include "support/CacheFile.h"
#include "support/OpenWindows.h"

namespace {
// SetUp registers a fresh application at version 2.1.0, then sets the platform, the file names and
// finally the cache, which comes after the file name constants. TearDown closes every open window
// so an About window left open by one test cannot reach the next.
class ShellAbout : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::Reset();
        RegisterApplication(std::make_shared<Kestrune>());
        App().SetVersion(2, 1, 0);
        mCodebaseStd::sSetPlatformVariable();
        mCodebaseStd::sSetFileNameConstants();
        mCodebaseStd::sSetupLocalCache();
    }
    void TearDown() override {
        for (auto& w : OpenWindows()) w->Close();
    }

    // Returns the About rows from the cache table, each as its columns joined in the order height,
    // width, left, top, transparency; for example "160|260|333|222|100".
    static std::vector<std::string> StoredRows(const std::string& name) {
        return testsupport::QueryCache("SELECT * FROM csh_win_main WHERE win_name = ?",
                                       {"win_height", "win_width", "win_left", "win_top", "win_transp"}, {name});
    }
};
}  // namespace

TEST_F(ShellAbout, TextsForEachPlatformLetter) {
    struct Case { const char* letter; const char* word; };
    // Any letter other than M, W or L, including an empty one, gives "..." in the version line.
    const Case cases[] = {{"M", "Macintosh"}, {"W", "Windows"}, {"L", "Linux"}, {"X", "..."}, {"", "..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        mCodeBaseGlv::SETpPlatform(c.letter);
        std::shared_ptr<wAbout> w = wAbout::Instance();
        EXPECT_EQ(w->sttProgramName().Text(), "Kestrune");
        EXPECT_EQ(w->sttProgramSubName().Text(), "Raza Rodorad Ozizid Ezedor");
        EXPECT_EQ(w->sttVersion().Text(), std::string("2.1.0 - ") + c.word + " - 160211_2300");
        EXPECT_EQ(w->sttCopyright().Text(), MakerInfo::kCopyrightNotice);
        EXPECT_EQ(w->sttARR().Text(), "All Rights Reserved");
        // Closing lets the next Instance build a new window, which reads the newly set platform
        // letter.
        w->Close();
    }
}

TEST_F(ShellAbout, FixedSmallWindowWithItsLabelsInCreationOrder) {
    std::shared_ptr<wAbout> w = wAbout::Instance();
    EXPECT_EQ(w->Title(), "About");
    // Size, minimum and maximum alike.
    EXPECT_EQ((std::vector<int>{w->Width(), w->Height(), w->MinWidth(), w->MinHeight(), w->MaxWidth(), w->MaxHeight()}),
              (std::vector<int>{260, 160, 260, 160, 260, 160}));
    EXPECT_TRUE(w->CloseButton());
    EXPECT_FALSE(w->MinimizeButton());
    EXPECT_FALSE(w->MaximizeButton());
    EXPECT_FALSE(w->Resizeable());
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->MenuBar(), mMenu::Instance());

    struct Expected { const char* name; int left, top, width, height; const char* font; bool bold; uint32_t color; };
    const Expected expected[] = {
        {"sttCopyright", 20, 89, 220, 20, "SmallSystem", false, 0x000000},
        {"sttVersion", 20, 64, 185, 20, "SmallSystem", false, 0x000000},
        {"sttProgramSubName", 20, 39, 220, 20, "SmallSystem", false, 0x000000},
        {"sttProgramName", 20, 14, 185, 20, "System", true, 0x000080},
        {"sttARR", 20, 114, 185, 20, "SmallSystem", false, 0x000000},
    };
    ASSERT_EQ(w->Controls().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        // A null result from dynamic_cast means the control is not a Label, and the ASSERT stops
        // before it is used.
        auto* label = dynamic_cast<Label*>(w->Controls()[i].get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Name(), e.name);
        EXPECT_EQ(label->Left(), e.left);
        EXPECT_EQ(label->Top(), e.top);
        EXPECT_EQ(label->Width(), e.width);
        EXPECT_EQ(label->Height(), e.height);
        EXPECT_EQ(label->TextFont(), e.font);
        EXPECT_EQ(label->Bold(), e.bold);
        EXPECT_FALSE(label->Italic());
        EXPECT_FALSE(label->Underline());
        EXPECT_EQ(label->TextColor(), Color(e.color));
        EXPECT_EQ(label->TextAlign(), 0);
        EXPECT_TRUE(label->Visible());
        EXPECT_TRUE(label->Enabled());
    }
}

TEST_F(ShellAbout, OpeningTwiceGivesOneWindow) {
    std::shared_ptr<wAbout> first = wAbout::Instance();
    first->Show();
    first->sttVersion().SetText("changed");
    // While the first window is open, Instance returns that same object. The kept "changed" text
    // shows it was not rebuilt.
    std::shared_ptr<wAbout> second = wAbout::Instance();
    second->Show();
    EXPECT_EQ(first, second);
    EXPECT_EQ(testsupport::CountOpen<wAbout>(), 1);
    // Open did not run again.
    EXPECT_EQ(second->sttVersion().Text(), "changed");
}

TEST_F(ShellAbout, PlaceSurvivesCloseAndReopen) {
    std::shared_ptr<wAbout> first = wAbout::Instance();
    // With no stored row, the window opens at 100,140. Closing it writes a row, and a new
    // instance, a distinct object, opens at the stored place.
    EXPECT_EQ(first->Left(), 100);  // first run: no row yet
    EXPECT_EQ(first->Top(), 140);
    first->SetLeft(333);
    first->SetTop(222);
    first->Close();
    EXPECT_EQ(testsupport::CountOpen<wAbout>(), 0);
    EXPECT_EQ(StoredRows("About"), std::vector<std::string>{"160|260|333|222|100"});

    std::shared_ptr<wAbout> second = wAbout::Instance();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Left(), 333);
    EXPECT_EQ(second->Top(), 222);
    EXPECT_EQ(testsupport::CountOpen<wAbout>(), 1);
}

TEST_F(ShellAbout, StoredPlaceGoesThroughThePlacementRule) {
    struct Case { int left, top, expectLeft, expectTop; };
    // A stored 5,30 comes back as 20,60, while -300,80 comes back unchanged, so a negative left is
    // not pulled onto the screen.
    for (const Case& c : {Case{5, 30, 20, 60}, Case{-300, 80, -300, 80}}) {
        mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("About", 160, 260, c.left, c.top, 100);
        std::shared_ptr<wAbout> w = wAbout::Instance();
        EXPECT_EQ(w->Left(), c.expectLeft);
        EXPECT_EQ(w->Top(), c.expectTop);
        w->Close();
    }
}

TEST_F(ShellAbout, KeepsItsFixedSizeWhateverTheCacheHandsIt) {
    constexpr int32_t kHuge = std::numeric_limits<int32_t>::max();
    struct Case { const char* row; int32_t height, width, left, top; const char* stored; };
    // When only the main window's row exists, About is handed 189 x 558 and still opens at 260 x
    // 160. Extreme positions are stored clamped to ±32000, and the size is always written as
    // 160|260.
    const Case cases[] = {
        // Only the main window has a row: About is handed the main window's size.
        {"Twitter", 189, 558, 300, 200, "160|260|300|200|100"},
        {"About", 30000, 30000, 40, 80, "160|260|40|80|100"},
        {"About", kHuge, kHuge, kHuge, kHuge, "160|260|32000|32000|100"},
        {"About", -kHuge, -kHuge, -kHuge, -kHuge, "160|260|-32000|-32000|100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.height << "x" << c.width);
        // Removing the file and setting up the cache again starts each case with only that case's
        // row.
        std::remove(testsupport::CachePath().c_str());
        mCodebaseStd::sSetupLocalCache();
        mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition(c.row, c.height, c.width, c.left, c.top, 90);
        mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition(c.row);

        std::shared_ptr<wAbout> w = wAbout::Instance();
        EXPECT_EQ(w->Width(), 260);
        EXPECT_EQ(w->Height(), 160);
        w->Close();
        EXPECT_EQ(StoredRows("About"), std::vector<std::string>{c.stored});
    }
}
