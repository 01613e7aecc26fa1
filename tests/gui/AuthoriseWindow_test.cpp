// The authorisation window with its web view, against the stand-in.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "MainFlowFixture.h"
#include "framework/Files.h"
#include "framework/Text.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodeBaseGlv.h"
#include "support/MessageBoxLines.h"
#include "twitter/CredentialsFile.h"
#include "twitter/windows/wAuthorise.h"
#include "twitter/windows/wMain.h"

using mainflow::DialogsOfKind;

namespace {

// sttInfo shows kWaiting from opening until the page is complete, and for as long as no request
// token arrives; it shows kProvide once pComplete is set.
const char* const kWaiting = "Please Wait ... Accessing the Twitter API Page ...";
const char* const kProvide = "Please Provide your Twitter Credentials ...";

// The closing tests read this path and check its permissions.
std::string CredentialsPath() { return testsupport::DataFolderPath() + "/" + CredentialsFile::kFileName; }

// The server's mode and config are set before OpenAuthorise, because the request token is fetched
// while the window opens.
class AuthoriseWindowTest : public mainflow::MainFlowTest {
protected:
    void SetUp() override { StartWith(); }

    std::shared_ptr<wAuthorise> OpenAuthorise() {
        // Instance hands back the single window; BuildsTheLayout checks that a second call returns
        // the same pointer.
        auto w = wAuthorise::Instance();
        w->Show();
        return w;
    }

    // The window as the user leaves it after granting access on the PIN page.
    std::shared_ptr<wAuthorise> Authorise() {
        // With auto-approve on, the server grants access itself, so the PIN page comes without any
        // user step.
        server->setAutoApprove(true);
        auto w = OpenAuthorise();
        const std::string token = server->config().accessToken;
        // The exchange replaces the "AT" placeholder in the hidden label; 60 s covers loading the
        // page and the token exchange.
        EXPECT_TRUE(fwtest::WaitUntil([&] { return w->sttAccessToken().Text() == token; }, 60000));
        return w;
    }
};

TEST_F(AuthoriseWindowTest, BuildsTheLayout) {
    // With the server refusing, no result changes the labels, so their initial values can be
    // checked.
    server->setMode(standin::Mode::Refuse);
    auto w = OpenAuthorise();
    EXPECT_EQ("Authorise Kestrune to Post to Your Twitter Account", w->Title());
    EXPECT_EQ(854, w->Width());
    EXPECT_EQ(501, w->Height());
    EXPECT_FALSE(w->Resizeable());
    EXPECT_FALSE(w->MinimizeButton());
    EXPECT_FALSE(w->MaximizeButton());
    std::vector<std::string> names;
    for (const auto& c : w->Controls()) names.push_back(c->Name());
    EXPECT_EQ((std::vector<std::string>{"RoundRectangle1", "hv", "sttRequestToken", "sttRequestTokenSecret",
                                        "sttAccessTokenSecret", "sttAccessToken", "timDisplayAPIPage", "sttCount",
                                        "sttInfo"}),
              names);
    // The four token labels only carry data and are never shown.
    for (Label* hidden : {&w->sttRequestToken(), &w->sttRequestTokenSecret(), &w->sttAccessToken(),
                          &w->sttAccessTokenSecret()})
        EXPECT_FALSE(hidden->Visible()) << hidden->Name();
    EXPECT_EQ("AT", w->sttAccessToken().Text());
    EXPECT_EQ("ATS", w->sttAccessTokenSecret().Text());
    EXPECT_EQ(kWaiting, w->sttInfo().Text());
    EXPECT_EQ(2, w->sttCount().TextAlign()) << "right-aligned";
    EXPECT_EQ(2, w->timDisplayAPIPage().Mode());
    // The timer ticks every 1000 ms; RefusedRequestTokenKeepsCounting relies on those ticks
    // advancing sttCount.
    EXPECT_EQ(1000, w->timDisplayAPIPage().Period());
    // The view's own Edit actions; the window adds no handler of its own.
    for (const char* item : {"EditClear", "EditCopy", "EditCut", "EditPaste", "EditSelectAll"})
        EXPECT_TRUE(w->HasMenuHandler(item)) << item;
    EXPECT_FALSE(w->HasMenuHandler("HelpAbout"));
    EXPECT_EQ(w, wAuthorise::Instance()) << "one authorisation window";
}

// The timer keeps ticking after the page loads, yet the page must be requested once and the
// missing-credentials warning shown once.
TEST_F(AuthoriseWindowTest, ReadyTokenLoadsThePageOnceAndWarnsOnce) {
    fwtest::ShowMessageBoxes(true);
    auto w = OpenAuthorise();
    const auto config = server->config();
    // The request token was fetched inside Open.
    EXPECT_EQ(config.requestToken, w->sttRequestToken().Text());
    EXPECT_EQ(config.requestTokenSecret, w->sttRequestTokenSecret().Text());

    ASSERT_TRUE(fwtest::WaitUntil([&] { return w->pComplete(); }, 10000));
    EXPECT_EQ(kProvide, w->sttInfo().Text());
    EXPECT_EQ("", w->sttCount().Text());
    EXPECT_EQ(0, w->pCount());

    ASSERT_TRUE(fwtest::WaitUntil([&] { return server->requests("/oauth/authorize").size() >= 1; }, 30000));
    // 3.5 s of events lets about three more ticks pass; a second load would make pages.size() 2.
    fwtest::ProcessEvents(3500);  // a few more ticks
    auto pages = server->requests("/oauth/authorize");
    ASSERT_EQ(1u, pages.size());
    EXPECT_EQ("GET", pages[0].method);
    // The page is asked for with the request token fetched in Open.
    EXPECT_EQ("oauth_token=" + config.requestToken, pages[0].query);

    auto warnings = DialogsOfKind("message");
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("WARNING:", warnings[0].message);
    // The explanation's two lines are separated by \r.
    EXPECT_EQ("Authorisation Details Not Found ...\rPlease Authorise Kestrune to Post to Twitter ...",
              warnings[0].explanation);
    testsupport::ExpectShownLineForLine(warnings[0]);
    // The sign-in page carries no PIN: nothing was exchanged.
    EXPECT_EQ(0u, server->requests("/oauth/access_token").size());
    EXPECT_EQ("AT", w->sttAccessToken().Text());
}

// With the request token refused, the window never reaches the page. The count keeps rising, the
// info text stays, no box appears, and the token is never asked for again.
TEST_F(AuthoriseWindowTest, RefusedRequestTokenKeepsCounting) {
    server->setMode(standin::Mode::Unauthorized, "/oauth/request_token");
    auto w = OpenAuthorise();
    EXPECT_EQ("", w->sttRequestToken().Text());

    for (const std::string count : {"1", "2", "3"})
        ASSERT_TRUE(fwtest::WaitUntil([&] { return w->sttCount().Text() == count; }, 5000)) << count;
    EXPECT_FALSE(w->pComplete());
    EXPECT_EQ(kWaiting, w->sttInfo().Text());
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
    EXPECT_EQ(0u, server->requests("/oauth/authorize").size());
    EXPECT_EQ(1u, server->requests("/oauth/request_token").size()) << "no new attempt";
}

// The exchange sends the page's PIN as the verifier, carries a valid signature, and fills
// OAuthUtil's globals and the application's screen name.
TEST_F(AuthoriseWindowTest, PinPageFillsTheAccessTokenAndScreenName) {
    auto w = Authorise();
    const auto config = server->config();
    EXPECT_EQ(config.accessTokenSecret, w->sttAccessTokenSecret().Text());
    EXPECT_EQ(config.pin, OAuthUtil::gOAuth_Verifier);
    EXPECT_EQ(config.accessToken, OAuthUtil::gOAuth_Access_Token);
    EXPECT_EQ(config.screenName, app->pTwitUserName);
    auto exchanges = server->requests("/oauth/access_token");
    ASSERT_EQ(1u, exchanges.size());
    EXPECT_TRUE(exchanges[0].signatureValid) << exchanges[0].verdict;
    // Nothing visible changes.
    EXPECT_EQ(kProvide, w->sttInfo().Text());
    EXPECT_EQ(1u, DialogsOfKind("message").size());
}

// Closing with tokens writes one value per line and opens the main window instead of requesting a
// quit.
TEST_F(AuthoriseWindowTest, ClosingWithTokensWritesTheFileAndOpensTheMainWindow) {
    auto w = Authorise();
    ASSERT_FALSE(CredentialsFile::Exists());

    w->Close();

    EXPECT_TRUE(fwtest::QuitRequests().empty());
    const auto config = server->config();
    EXPECT_EQ(config.screenName + "\n" + config.pin + "\n" + config.accessToken + "\n" + config.accessTokenSecret +
                  "\n",
              testsupport::ReadFile(CredentialsPath()));
    struct stat st {};
    ASSERT_EQ(0, stat(CredentialsPath().c_str(), &st));
    // Only the permission bits are compared; the file-type bits are masked off.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(1, testsupport::CountOpen<wMain>());
    EXPECT_EQ(0, testsupport::CountOpen<wAuthorise>());
    // Fetching the cache entry for "Authorise" loads the global window values read back next.
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("Authorise");
    EXPECT_EQ(100, mCodeBaseGlv::GETpWinTransp());
}

// A screen name holding a line break makes the exchange fail: the access-token label ends empty,
// the global screen name stays empty, and closing then quits without writing a file.
TEST_F(AuthoriseWindowTest, LineBreakInTheScreenNameFailsTheExchange) {
    standin::Config config = server->config();
    config.screenName = "kestrune\ntester";
    server->setConfig(config);
    server->setAutoApprove(true);
    auto w = OpenAuthorise();
    // The placeholder goes when the exchange has filled the label.
    ASSERT_TRUE(fwtest::WaitUntil([&] { return w->sttAccessToken().Text() != "AT"; }, 60000));
    EXPECT_EQ("", w->sttAccessToken().Text());
    EXPECT_EQ(1u, server->requests("/oauth/access_token").size());
    EXPECT_EQ("", OAuthUtil::gScreen_Name);

    w->Close();

    EXPECT_EQ(std::vector<int>{0}, fwtest::QuitRequests());
    EXPECT_FALSE(CredentialsFile::Exists());
    EXPECT_EQ(0, testsupport::CountOpen<wMain>());
}

// Closing before any token arrives requests a quit with 0 and leaves neither a credentials file
// nor a main window.
TEST_F(AuthoriseWindowTest, ClosingWithoutTokensQuitsAndWritesNothing) {
    server->setMode(standin::Mode::Unauthorized, "/oauth/request_token");
    auto w = OpenAuthorise();
    ASSERT_TRUE(fwtest::WaitUntil([&] { return w->sttCount().Text() == "1"; }, 5000));

    w->Close();

    EXPECT_EQ(std::vector<int>{0}, fwtest::QuitRequests());
    EXPECT_FALSE(CredentialsFile::Exists());
    EXPECT_EQ(0, testsupport::CountOpen<wMain>());
    // The window's height of 501 comes back from the cache even though closing quits.
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("Authorise");
    EXPECT_EQ(100, mCodeBaseGlv::GETpWinTransp());
    EXPECT_EQ(501, mCodeBaseGlv::GETpWinHeight());
}

}  // namespace
