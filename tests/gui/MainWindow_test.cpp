// The main window against the stand-in: counting, sending, the picture, closing and its commands.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MainFlowFixture.h"
#include "framework/Files.h"
#include "framework/Menu.h"
#include "framework/Picture.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mMenu.h"
#include "shell/mProgramInfo.h"
#include "shell/wAbout.h"
#include "support/PeakMemory.h"
#include "testing/AccessibleEvents.h"
#include "testing/UserInput.h"
#include "twitter/windows/wMain.h"

using mainflow::DialogsOfKind;

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The header of a PNG that large and no pixels: signature, IHDR, an empty IDAT (where a reader of the
// header stops) and IEND. A decoder refuses it, so only a reader of the header alone takes it.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    // Appends v as four bytes with the most significant first, the byte order PNG uses for every
    // length and dimension; for example, 10000 becomes 00 00 27 10.
    auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
    };
    // This is a bitwise CRC-32 with the reflected polynomial, starting from all ones and inverted
    // at the end, which is the checksum PNG keeps over each chunk's type and data. A reader that
    // checks CRCs would reject a chunk with a wrong one before the header is ever used.
    auto crc32 = [](const std::string& bytes) {
        uint32_t crc = 0xffffffffu;
        for (unsigned char byte : bytes) {
            crc ^= byte;
            // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in only on a set bit, without a branch.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // A chunk is written as length, type, data and CRC. The length counts only the data, so the
    // empty IDAT and IEND each add exactly 12 bytes.
    auto chunk = [&](std::string& out, const std::string& type, const std::string& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        out += type + data;
        be32(out, crc32(type + data));
    };
    // The IHDR data is width and height as four bytes each, followed by five one-byte fields: 13
    // bytes in all.
    std::string header;
    be32(header, width);
    be32(header, height);
    // The five field bytes are given with an explicit length because they contain zero bytes,
    // which would end a plain C string literal at the first one.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // depth 8, RGB, deflate, no filter, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", "");
    chunk(png, "IEND", "");
    return png;
}

// SetUp runs StartWith and then Authorised from MainFlowTest before each test, so every window
// below is opened only after both have run.
class MainWindowTest : public mainflow::MainFlowTest {
protected:
    void SetUp() override {
        StartWith();
        Authorised();
    }

    // Constructor runs before Show so the controls exist when the window appears. The window is
    // returned as a shared pointer so a test keeps it alive across the dialogs it drives.
    std::shared_ptr<wMain> OpenMain() {
        auto w = std::make_shared<wMain>();
        w->Constructor();
        w->Show();
        return w;
    }

    // Writes the tiny PNG to the same path on every call, so choosing it twice in one test still
    // points at one readable file.
    std::shared_ptr<FolderItem> PictureFile() {
        return std::make_shared<FolderItem>(
            testsupport::WriteFile(testsupport::TestFolder() + "/pictures/dot.png", mainflow::TinyPng()));
    }

    // Queues file as the answer to the next open dialog and then pushes the Picture button, so the
    // window's own choosing code runs. A nullptr answer makes that dialog a cancel.
    void ChoosePicture(wMain& w, std::shared_ptr<FolderItem> file) {
        fwtest::SetNextFile(std::move(file));
        w.pbPic().Push();
    }

    // Reads the explanation of each message dialog shown since the last reset. It also expects
    // every one of them to be headed "WARNING:", so an information box here fails the test.
    static std::vector<std::string> Warnings() {
        std::vector<std::string> texts;
        for (const auto& d : DialogsOfKind("message")) {
            EXPECT_EQ("WARNING:", d.message);
            texts.push_back(d.explanation);
        }
        return texts;
    }

    // ASSERT_TRUE on mFile stops the check before the null file would be dereferenced.
    static void ExpectKept(const wMain& w, const std::string& text, const FolderItem& picture) {
        EXPECT_EQ(text, w.txtMessage().Text());
        ASSERT_TRUE(w.mFile);
        EXPECT_EQ(picture.NativePath(), w.mFile->NativePath());
        EXPECT_EQ(picture.NativePath(), w.sttPicPath().Text());
    }
};

// Pins the fixed size, the single shared menu bar and the order of the controls as Controls()
// returns them.
TEST_F(MainWindowTest, BuildsTheLayoutWithTheSharedMenuBar) {
    auto w = OpenMain();
    EXPECT_EQ("Update Twitter Status", w->Title());
    EXPECT_EQ(558, w->Width());
    EXPECT_EQ(189, w->Height());
    EXPECT_FALSE(w->Resizeable());
    EXPECT_EQ(std::static_pointer_cast<MenuBar>(mMenu::Instance()), w->MenuBar());

    std::vector<std::string> names;
    for (const auto& c : w->Controls()) names.push_back(c->Name());
    EXPECT_EQ((std::vector<std::string>{"rrMessage", "txtMessage", "sttUserName", "PushButton1", "can1",
                                        "timCheckUpdates", "pbPic", "sttPicPath"}),
              names);
    EXPECT_EQ(1000, w->txtMessage().LimitText());
    EXPECT_EQ("Send", w->PushButton1().Caption());
    EXPECT_TRUE(w->PushButton1().Default());
    EXPECT_EQ("Picture", w->pbPic().Caption());
    // Mode 1 with a 3000 ms period is the timer setup that
    // UpdateCheckRunsOnceAfterTheWindowIsBuilt later shows firing once and then stopping.
    EXPECT_EQ(1, w->timCheckUpdates().Mode());
    EXPECT_EQ(3000, w->timCheckUpdates().Period());
    EXPECT_EQ(492, w->can1().Left());
    EXPECT_EQ(164, w->can1().Height());
    EXPECT_EQ(wMain::pPicPathDefault, w->sttPicPath().Text());
    EXPECT_EQ("", w->sttUserName().Text());
}

// The count left is 140 minus the length in characters. One character gives 139, and 145 gives -5
// with the sign kept. The four-byte text of two characters gives 138. An empty text shows the
// plain title instead of "140 Characters Remaining".
TEST_F(MainWindowTest, TitleCountsTheCharactersLeft) {
    auto w = OpenMain();
    struct Case {
        std::string text, title;
    };
    const Case cases[] = {
        {"a", "Tweeting:  139 Characters Remaining"},
        {Repeat("a", 140), "Tweeting:  0 Characters Remaining"},
        {Repeat("a", 145), "Tweeting:  -5 Characters Remaining"},
        {"\xC3\xA9\xC3\xA9", "Tweeting:  138 Characters Remaining"},  // characters, not bytes
        {"", "Update Twitter Status"},
    };
    for (const auto& c : cases) {
        w->txtMessage().SetText(c.text);
        // Len counts characters, so the failure message shows the same count the title is computed
        // from.
        EXPECT_EQ(c.title, w->Title()) << Len(c.text) << " characters";
    }
}

// A screen reader names the message field and reads the characters left as its description, kept as
// current as the title while the user types; it is told of each change.
TEST_F(MainWindowTest, ScreenReadersHearTheMessageFieldWithTheCharactersLeft) {
    auto w = OpenMain();
    fwtest::AccessibleElement field = fwtest::AccessibleOf(w->txtMessage());
    EXPECT_EQ("editable text", field.role);
    EXPECT_EQ("Twitter Status", field.name);
    EXPECT_EQ("140 Characters Remaining", field.description);

    fwtest::Focus(w->txtMessage());
    // Recording starts after the focus change, so the last recorded event comes from the typing.
    fwtest::RecordAccessibleEvents(true);
    fwtest::TypeKeys("abc");
    EXPECT_EQ("137 Characters Remaining", fwtest::AccessibleOf(w->txtMessage()).description);
    ASSERT_FALSE(fwtest::AccessibleEvents().empty());
    // back() is the latest event. Only its kind and description are checked, not how many events
    // the three keystrokes raised.
    const fwtest::AccessibleEvent& told = fwtest::AccessibleEvents().back();
    EXPECT_EQ("description changed", told.kind);
    EXPECT_EQ("137 Characters Remaining", told.element.description);

    struct Case {
        std::string text, description;
    };
    const Case cases[] = {
        {Repeat("a", 145), "-5 Characters Remaining"},
        {"", "140 Characters Remaining"},
    };
    // SetText with no keystrokes must update the description as well, and the name must stay fixed
    // whatever the text holds.
    for (const auto& c : cases) {
        w->txtMessage().SetText(c.text);
        EXPECT_EQ(c.description, fwtest::AccessibleOf(w->txtMessage()).description) << Len(c.text);
    }
    EXPECT_EQ("Twitter Status", fwtest::AccessibleOf(w->txtMessage()).name);
}

// The side picture is named by what its double-click does.
TEST_F(MainWindowTest, ScreenReadersNameTheSidePictureByWhatItDoes) {
    auto w = OpenMain();
    EXPECT_EQ("Visit Our Website", fwtest::AccessibleOf(w->can1()).name);
}

// The trailer is 17 characters and is added only when the result still fits in 140. So 123
// characters is the longest text that gets it (123 + 17 = 140), and 124 is sent bare. The 140
// two-byte characters pass whole because length is counted in characters, not bytes.
TEST_F(MainWindowTest, SendComposesTheMessageByLength) {
    auto w = OpenMain();
    const std::string trailer = " - [via Kestrune]";
    struct Case {
        std::string text, sent;
    };
    const Case cases[] = {
        {"x", "x" + trailer},
        {Repeat("a", 123), Repeat("a", 123) + trailer},
        {Repeat("b", 124), Repeat("b", 124)},
        {Repeat("c", 140), Repeat("c", 140)},
        {Repeat("\xC3\xA9", 140), Repeat("\xC3\xA9", 140)},
    };
    for (const auto& c : cases) {
        // The server's records are cleared on each round, so statuses() holds only the post from
        // this push.
        server->clearRecords();
        w->txtMessage().SetText(c.text);
        w->PushButton1().Push();
        ASSERT_EQ(std::vector<std::string>{c.sent}, server->statuses()) << Len(c.text) << " characters";
        EXPECT_EQ("", w->txtMessage().Text());
        EXPECT_EQ(wMain::pPicPathDefault, w->sttPicPath().Text());
    }
    // Checks the boundary arithmetic that the 123 and 124 cases depend on.
    EXPECT_EQ(140, Len(Repeat("a", 123) + trailer));
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}

// Return from either button fires the default Send button. In the message field, Return is taken
// as a newline, so nothing is posted and the text gains "\n".
TEST_F(MainWindowTest, ReturnPressesSendUnlessTheTextAreaTakesIt) {
    struct Case {
        const char* focus;
        std::vector<std::string> sent;
        const char* textAfter;
    };
    const Case cases[] = {
        {"pbPic", {"hello - [via Kestrune]"}, ""},
        {"PushButton1", {"hello - [via Kestrune]"}, ""},
        {"txtMessage", {}, "hello\n"},
    };
    auto w = OpenMain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        server->clearRecords();
        w->txtMessage().SetText("hello");
        // ControlByName is used so each case can name the control to focus as a plain string.
        fwtest::Focus(*w->ControlByName(c.focus));
        fwtest::PressReturn();
        EXPECT_EQ(c.sent, server->statuses());
        EXPECT_EQ(c.textAfter, w->txtMessage().Text());
    }
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}

// The text " world" and "next" land in the message even though each follows a click on a button,
// which shows that both buttons hand the keyboard back to the text.
TEST_F(MainWindowTest, ClickingSendOrPictureLeavesTheKeyboardInTheText) {
    auto w = OpenMain();
    fwtest::Focus(w->txtMessage());
    fwtest::TypeKeys("hello");
    fwtest::Click(w->pbPic());  // the open dialog is cancelled
    fwtest::TypeKeys(" world");
    fwtest::Click(w->PushButton1());
    fwtest::TypeKeys("next");
    // Exactly one open dialog came from the Picture click, and the posted status joins both typed
    // parts before the trailer.
    EXPECT_EQ(1u, DialogsOfKind("open").size());
    EXPECT_EQ((std::vector<std::string>{"hello world - [via Kestrune]"}), server->statuses());
    EXPECT_EQ("next", w->txtMessage().Text());
    EXPECT_TRUE(fwtest::HasFocus(w->txtMessage()));
}

// Only these three controls are checked after each key, so focus landing anywhere else would
// record nothing and shorten the list. The expected order runs text, Send, Picture, then back to
// text, with Backtab from the text going back to Picture.
TEST_F(MainWindowTest, TabAndShiftTabGoThroughTextSendAndPicture) {
    auto w = OpenMain();
    fwtest::Focus(w->txtMessage());
    std::vector<std::string> focus;
    for (fwtest::Key key : {fwtest::Key::Tab, fwtest::Key::Tab, fwtest::Key::Tab, fwtest::Key::Backtab}) {
        fwtest::PressKey(key);
        for (Control* c : std::vector<Control*>{&w->txtMessage(), &w->PushButton1(), &w->pbPic()})
            if (fwtest::HasFocus(*c)) focus.push_back(c->Name());
    }
    EXPECT_EQ((std::vector<std::string>{"PushButton1", "pbPic", "txtMessage", "pbPic"}), focus);
    EXPECT_EQ("", w->txtMessage().Text()) << "Tab moves on, it types nothing";
}

// In Unauthorized mode the post fails and a warning opens. The hook runs while the box is shown,
// feeds it three repeats and records whether it is still open afterwards.
TEST_F(MainWindowTest, HoldingReturnOnAFailedPostWarnsOnceAndPostsOnce) {
    auto w = OpenMain();
    w->txtMessage().SetText("Do not lose me");
    server->setMode(standin::Mode::Unauthorized);
    fwtest::ShowMessageBoxes(true);
    // The warning opens while Return is still held: repeats reach the box, and after it the window.
    bool stayedOpen = false;
    fwtest::SetDialogHook([&](const fwtest::ShownDialog&) {
        fwtest::RepeatKey(fwtest::Key::Return, 3);
        stayedOpen = fwtest::OpenMessageBox().shown;
    });
    fwtest::Focus(w->PushButton1());
    fwtest::HoldKey(fwtest::Key::Return, 3);

    EXPECT_TRUE(stayedOpen);
    // One request and one warning show that neither the held key nor its repeats started a second
    // send, and the text the warning keeps is still there.
    EXPECT_EQ(1u, server->requests("/statuses/update.xml").size());
    ASSERT_EQ(1u, Warnings().size());
    EXPECT_EQ("Do not lose me", w->txtMessage().Text());
}

// The user's click opened the warning, so Return answers it at once; held on, its repeats must not go
// on into the message the warning promised to keep.
TEST_F(MainWindowTest, HoldingReturnToCloseAFailedPostWarningTypesNothingIntoTheMessage) {
    using fwtest::Key;
    // Each case gives how Return first goes down and how its repeats arrive, because the two event
    // sources mark repeats differently.
    struct Case {
        const char* name;
        std::function<void()> press, repeat;
    };
    const Case cases[] = {
        {"repeats as Qt marks them", [] { fwtest::KeyDown(Key::Return); },
         [] { fwtest::RepeatKey(Key::Return, 5); }},
        // On a busy machine each of X's repeats comes as a release and a press, neither marked.
        {"X's repeats on a busy machine", [] { fwtest::XKeyDown(Key::Return); },
         [] { fwtest::XRepeatKey(Key::Return, 5, fwtest::XRepeat::Unmarked); }},
    };
    server->setMode(standin::Mode::Unauthorized);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::Reset();
        // The request log persists across cases, so the count is read first and the check below
        // counts only this case's post.
        const size_t posted = server->requests("/statuses/update.xml").size();
        auto w = OpenMain();
        fwtest::ShowMessageBoxes(true);
        fwtest::SetUnpromptedBoxHold(std::nullopt);
        fwtest::Focus(w->txtMessage());
        fwtest::TypeKeys("Do not lose me");
        bool closedByThePress = false;
        // The first press inside the hook must close the box at once; closedByThePress captures
        // that before the repeats begin.
        fwtest::SetDialogHook([&](const fwtest::ShownDialog&) {
            c.press();
            closedByThePress = !fwtest::OpenMessageBox().shown;
        });
        fwtest::Click(w->PushButton1());
        ASSERT_TRUE(closedByThePress);
        // The keyboard is in the message again, where the repeats would type.
        fwtest::Focus(w->txtMessage());
        ASSERT_TRUE(fwtest::HasFocus(w->txtMessage()));
        // The repeats arrive with the keyboard in the message, so any repeat that leaked through
        // would show up as extra text.
        c.repeat();

        EXPECT_EQ("Do not lose me", w->txtMessage().Text());
        EXPECT_EQ(posted + 1, server->requests("/statuses/update.xml").size());
        EXPECT_EQ(1u, Warnings().size());
        // Closing here lets the next case open a new window of its own.
        w->Close();
    }
}

// An empty text is dropped without a word, while 141 characters, one over the limit, gets the "140
// Characters Only Please" warning. In both cases no request reaches the server and the text and
// picture both stay.
TEST_F(MainWindowTest, SendOfNothingOrTooMuchSendsNothingAndKeepsEverything) {
    struct Case {
        std::string text;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"", {}},
        {Repeat("d", 141), {"140 Characters Only Please ..."}},
    };
    auto w = OpenMain();
    auto picture = PictureFile();
    for (const auto& c : cases) {
        ChoosePicture(*w, picture);
        w->txtMessage().SetText(c.text);
        // Reset comes after the picture is chosen, so the open dialog from that choice is not
        // counted among the warnings.
        fwtest::Reset();

        w->PushButton1().Push();

        EXPECT_EQ(0u, server->requestCount()) << Len(c.text) << " characters";
        EXPECT_EQ(c.warnings, Warnings());
        ExpectKept(*w, c.text, *picture);
    }
}

TEST_F(MainWindowTest, PictureChoiceKeepsOnlyPictures) {
    auto w = OpenMain();
    auto picture = PictureFile();

    ChoosePicture(*w, picture);
    auto opened = DialogsOfKind("open");
    ASSERT_EQ(1u, opened.size());
    // The open dialog uses the "ALL" filter, so checking that the file really is a picture falls
    // to the window.
    EXPECT_EQ("ALL", opened[0].filter);
    ASSERT_TRUE(w->mFile);
    EXPECT_EQ(picture->NativePath(), w->mFile->NativePath());
    EXPECT_EQ(picture->NativePath(), w->sttPicPath().Text());

    // Cancelling drops the earlier choice.
    ChoosePicture(*w, nullptr);
    EXPECT_FALSE(w->mFile);
    EXPECT_EQ(wMain::pPicPathDefault, w->sttPicPath().Text());

    // A file that only looks like a picture by its name is dropped without a word.
    ChoosePicture(*w, picture);
    auto fake = std::make_shared<FolderItem>(
        testsupport::WriteFile(testsupport::TestFolder() + "/pictures/notes.png", "just some text\n"));
    ChoosePicture(*w, fake);
    EXPECT_FALSE(w->mFile);
    EXPECT_EQ(wMain::pPicPathDefault, w->sttPicPath().Text());
    EXPECT_TRUE(DialogsOfKind("message").empty());
}

TEST_F(MainWindowTest, ALargePictureIsTakenByItsHeaderWithoutDecodingIt) {
    auto w = OpenMain();
    // 10000 x 8000: some 305 MiB decoded, beyond what Qt agrees to decode.
    auto large = std::make_shared<FolderItem>(
        testsupport::WriteFile(testsupport::TestFolder() + "/pictures/large.png", PngHeaderOnly(10000, 8000)));
    // Peak growth is measured from here. Staying under 150 MiB is far below a full decode of this
    // size, so the file was read by its header alone.
    testsupport::PeakMemoryGrowth growth;

    ChoosePicture(*w, large);

    EXPECT_EQ(large->NativePath(), w->sttPicPath().Text());
    ASSERT_TRUE(w->mFile);
    EXPECT_LT(growth.MiB(), 150);
    // A full decode of this file fails, so the window's accepting it above cannot have come from
    // decoding.
    EXPECT_EQ(nullptr, Picture::Open(large->NativePath()));  // it holds no pixels to decode
}

TEST_F(MainWindowTest, SuccessfulPostWithPictureClearsTextAndPicture) {
    auto w = OpenMain();
    ChoosePicture(*w, PictureFile());
    w->txtMessage().SetText("Look at this");

    w->PushButton1().Push();

    auto statuses = server->statuses();
    ASSERT_EQ(1u, statuses.size());
    EXPECT_NE(std::string::npos, statuses[0].find("Look at this")) << statuses[0];
    // Finding the server's upload link base in the status shows that the picture was uploaded and
    // its link placed in the text.
    EXPECT_NE(std::string::npos, statuses[0].find(server->config().uploadLinkBase)) << statuses[0];
    EXPECT_EQ("", w->txtMessage().Text());
    EXPECT_EQ(wMain::pPicPathDefault, w->sttPicPath().Text());
    EXPECT_FALSE(w->mFile);
    // With the text cleared, the title falls back to the plain form, as in the empty case of the
    // counting test.
    EXPECT_EQ("Update Twitter Status", w->Title());
    EXPECT_TRUE(DialogsOfKind("message").empty());
}

TEST_F(MainWindowTest, FailedPostKeepsTextAndPictureAndSaysWhy) {
    auto w = OpenMain();
    auto picture = PictureFile();
    const std::string head = "Your Update Was Not Sent ..." + EndOfLine;
    // Each round chooses the picture under Normal mode and only then switches to the failing mode,
    // so the choice itself never meets the failure.
    for (auto mode : {standin::Mode::Unauthorized, standin::Mode::ServerError, standin::Mode::Refuse}) {
        server->setMode(standin::Mode::Normal);
        ChoosePicture(*w, picture);
        w->txtMessage().SetText("Do not lose me");
        fwtest::Reset();
        server->setMode(mode);

        w->PushButton1().Push();

        auto warnings = Warnings();
        ASSERT_EQ(1u, warnings.size()) << int(mode);
        // The warning starts with the fixed head line, ended by EndOfLine, and the server's reason
        // follows after it.
        EXPECT_EQ(head, warnings[0].substr(0, head.size()));
        EXPECT_GT(warnings[0].size(), head.size()) << "the reason follows on the second line";
        ExpectKept(*w, "Do not lose me", *picture);
        EXPECT_TRUE(server->statuses().empty());
    }
}

TEST_F(MainWindowTest, ScreenNameShowsInCapitals) {
    // The name is set before OpenMain because the label is filled when the window is built.
    app->pTwitUserName = "kestrune_tester";
    auto w = OpenMain();
    EXPECT_EQ("KESTRUNE_TESTER", w->sttUserName().Text());
}

TEST_F(MainWindowTest, CloseStoresThePlaceAndQuits) {
    auto w = OpenMain();
    w->SetLeft(140);
    w->SetTop(170);

    w->Close();

    // Close asks to quit with code 0 and saves the place under "Twitter". Fetching that row
    // reloads the globals checked below, including a transparency of 90 that this test never sets.
    EXPECT_EQ(std::vector<int>{0}, fwtest::QuitRequests());
    EXPECT_FALSE(w->IsOpen());
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("Twitter");
    EXPECT_EQ(90, mCodeBaseGlv::GETpWinTransp());
    EXPECT_EQ(189, mCodeBaseGlv::GETpWinHeight());
    EXPECT_EQ(558, mCodeBaseGlv::GETpWinWidth());
    EXPECT_EQ(140, mCodeBaseGlv::GETpWinLeft());
    EXPECT_EQ(170, mCodeBaseGlv::GETpWinTop());
}

TEST_F(MainWindowTest, MenuCommandsAndTheSidePicture) {
    auto w = OpenMain();

    // A handled command returns true. FileNew has a handler but returns false from it, while
    // EditCopy and FileQuit have no handler at all.
    EXPECT_TRUE(w->HandleMenuCommand("HelpVisitOurWebsite"));
    EXPECT_TRUE(w->HandleMenuCommand("HelpSendFeedback"));
    ASSERT_TRUE(w->can1().DoubleClick);
    w->can1().DoubleClick(w->can1(), 7, 120);
    EXPECT_FALSE(w->HandleMenuCommand("FileNew"));
    EXPECT_TRUE(w->HasMenuHandler("FileNew"));
    EXPECT_FALSE(w->HasMenuHandler("EditCopy"));
    EXPECT_FALSE(w->HasMenuHandler("FileQuit"));

    // The addresses appear in call order: the website command, then the feedback command, then the
    // double-click on the side picture.
    EXPECT_EQ((std::vector<std::string>{mProgramInfo::GETpProductAddress(), MakerInfo::kSupportForum,
                                        MakerInfo::kProductAddress}),
              fwtest::ShownURLs());
}

TEST_F(MainWindowTest, HelpAboutTwiceShowsOneAboutWindow) {
    auto w = OpenMain();
    EXPECT_TRUE(w->HandleMenuCommand("HelpAbout"));
    auto about = wAbout::Instance();
    EXPECT_TRUE(w->HandleMenuCommand("HelpAbout"));
    // The second HelpAbout reuses the open instance rather than building another.
    EXPECT_EQ(1, testsupport::CountOpen<wAbout>());
    EXPECT_EQ(about, wAbout::Instance());
}

TEST_F(MainWindowTest, UpdateCheckRunsOnceAfterTheWindowIsBuilt) {
    // Up to date: the check asks for the page and shows nothing.
    auto config = server->config();
    // Setting the offered version to the program's own means there is nothing to offer, so no
    // dialog should follow.
    config.updateVersion = mProgramInfo::GETpProgramVersion();
    server->setConfig(config);
    const std::string page = "/autoupdate/kestrune_osx.html";

    auto w = OpenMain();
    EXPECT_TRUE(fwtest::TimerCounting(w->timCheckUpdates()));
    EXPECT_EQ(0u, server->requests(page).size());
    // The page is not requested while the window is being built. It is requested once the timer
    // fires, waiting at most 15000 ms.
    ASSERT_TRUE(fwtest::WaitUntil([&] { return server->requests(page).size() >= 1; }, 15000));
    // Fired and stopped: nothing would start the check again.
    EXPECT_FALSE(fwtest::TimerCounting(w->timCheckUpdates()));
    EXPECT_EQ(1u, server->requests(page).size());
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}

}  // namespace
