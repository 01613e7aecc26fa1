// Reading what the services answer: the PIN page, token replies, the upload reply and its escapes.
#include <gtest/gtest.h>

#include "framework/Text.h"
#include "twitter/OAuthUtil.h"

using namespace OAuthUtil;

// The cases fix the rules. The quoted lower-case marker is preferred over the upper-case unquoted
// one. The field ends at a lower-case "</div>", at a second marker, or at the end of the page.
// Every space, tab, CR and LF inside it is removed, not only those at its ends.
TEST(GetOAuthPin, Pages) {
    struct Case {
        const char* what;
        std::string page;
        std::string pin;
    };
    const std::vector<Case> cases = {
        {"line break, blanks and a tab around the digits",
         "<html><body>\n<div id=\"oauth_pin\">\n   \t12345678\n</div>\n</body></html>", "12345678"},
        {"windows and old mac line ends", "<div id=\"oauth_pin\">\r\n12\r34\r\n</div>", "1234"},
        {"blanks between groups of digits", "<div id=\"oauth_pin\"> 4711 0815 </div>", "47110815"},
        {"upper-case marker only", "<p>x</p><DIV id=oauth_pin>\n 9876 \n</div><p>after</p>", "9876"},
        {"upper-case end tag is not the end marker", "<DIV id=oauth_pin>1234</DIV><p>a b</p>",
         "1234</DIV><p>ab</p>"},
        {"lower-case marker wins over upper-case", "<DIV id=oauth_pin>111</div><div id=\"oauth_pin\">222</div>",
         "222"},
        {"a second marker ends the field", "<div id=\"oauth_pin\">12<div id=\"oauth_pin\">34</div>", "12"},
        {"no end tag: the rest of the page", "<div id=\"oauth_pin\">12\n34 <b>x</b>\t</body>", "1234<b>x</b></body>"},
        {"unquoted lower-case attribute is no marker", "<div id=oauth_pin>1234</div>", ""},
        {"no marker", "<html><body>Allow Kestrune?</body></html>", ""},
        {"empty page", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetOAuthPin(c.page), c.pin) << c.what;
}

TEST(ReplyField, Replies) {
    struct Case {
        std::string reply, name, value;
    };
    // Request-token and access-token replies are name=value pairs joined by '&'.
    const std::string requestReply = "oauth_token=rt1&oauth_token_secret=rs2&oauth_callback_confirmed=true";
    const std::string accessReply = "oauth_token=42-at&oauth_token_secret=ats&user_id=42&screen_name=bob";
    // From the cases: a name matches only a whole field name, and the first match wins. The value
    // runs to the next '&' or the end and keeps any '=' inside it. A missing name or a reply that
    // is not pairs gives "".
    const std::vector<Case> cases = {
        {requestReply, "oauth_token", "rt1"},
        {requestReply, "oauth_token_secret", "rs2"},
        {accessReply, "oauth_token", "42-at"},
        {accessReply, "oauth_token_secret", "ats"},
        {accessReply, "screen_name", "bob"},  // last field: runs to the end of the reply
        {"oauth_token=t&oauth_token_secret=s&user_id=42", "screen_name", ""},
        {"oauth_token_secret=s&oauth_token=t", "oauth_token", "t"},
        {"oauth_token=a&x=1&oauth_token=b", "oauth_token", "a"},
        {"a=b=c&d=1", "a", "b=c"},
        {"oauth_token=&oauth_token_secret=s", "oauth_token", ""},
        {"Failed to validate oauth signature and token", "oauth_token", ""},
        {"", "oauth_token", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyField(c.reply, c.name), c.value) << c.reply << " / " << c.name;
}

TEST(DecodeUnicodeString, Escapes) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain text", "plain text"},
        {"http:\\/\\/twitpic.com\\/abc \\n", "http:\\/\\/twitpic.com\\/abc \\n"},  // no \u: unchanged
        {"caf\\u00e9", "caf\xC3\xA9"},
        {"x\\u41", "xA"},  // cut short at the end
        {"ab\\u", "ab"},
        {"\\\\u0041", "\\A"},  // no escaping state: the first backslash is an ordinary byte
        {"\\ud83d\\ude00", Chr(0xD83D) + Chr(0xDE00)},  // each half converted by itself
        {"\\u00e9t\\u00e9 \\/ ok", "\xC3\xA9t\xC3\xA9 \\/ ok"},
        {"\xC3\xBC\\u0041\xE2\x82\xAC", "\xC3\xBC" "A\xE2\x82\xAC"},  // other bytes copied as they are
        {"\\u20ac\\u0031", "\xE2\x82\xAC" "1"},
        {"\\U0041", "\\U0041"},  // only a lower-case u starts an escape
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUnicodeString(c.in), c.out) << c.in;
}

// The status is the top-level text, a space, then the top-level url. It is empty unless the url is
// non-empty after cleaning. A missing text leaves a leading space, the last duplicate member wins,
// and control and direction characters are removed from both parts.
TEST(GetPostMsgV2, Replies) {
    struct Case {
        const char* what;
        std::string reply, status;
    };
    const std::vector<Case> cases = {
        {"text and link", R"({"id":"abc","text":"Hi","url":"http:\/\/twitpic.com\/abc"})", "Hi http://twitpic.com/abc"},
        {"link without text", R"({"url":"http:\/\/twitpic.com\/abc"})", " http://twitpic.com/abc"},
        {"text without link", R"({"text":"Hi"})", ""},
        {"empty link", R"({"text":"Hi","url":""})", ""},
        {"members inside a nested object only", R"({"data":{"text":"Hi","url":"http:\/\/x\/1"}})", ""},
        {"nested members do not count", R"({"text":"A","user":{"text":"B","url":"u2"},"url":"u1"})", "A u1"},
        {"a later member replaces an earlier one", R"({"url":"a","text":"T1","url":"b","text":"T2"})", "T2 b"},
        {"escaped characters in the text", R"({"text":"caf\u00e9 \u20ac","url":"http:\/\/x\/1"})",
         "caf\xC3\xA9 \xE2\x82\xAC http://x/1"},
        {"escaped slash in the text", R"({"text":"a\/b","url":"u"})", "a/b u"},
        {"control characters and direction marks dropped",
         R"({"text":"a\u0000b\u001b[31mc\r\nd\t\u007f\u202eE\u2066F\u0085G\u200fH\u2028I\u061cJ",)"
         R"("url":"http:\/\/x\/1\n\u202d"})",
         "ab[31mcdEFGHIJ http://x/1"},
        {"neighbouring characters stay",
         R"({"text":"\u00e9 \u2019\u202f\u206a \ud83d\ude00\u200d!","url":"u"})",
         "\xC3\xA9 \xE2\x80\x99\xE2\x80\xAF\xE2\x81\xAA \xF0\x9F\x98\x80\xE2\x80\x8D! u"},
        {"a link of control characters only is no link", R"({"text":"Hi","url":"\r\n"})", ""},
        {"not JSON", "<html><body>Bad Gateway</body></html>", ""},
        {"empty reply", "", ""},
        {"top-level array", R"(["text","url"])", ""},
    };
    // gOAuthStatus is global state that GetPostMsgV2 reads. It is set to 0 before the loop
    // because, as the next test shows, any other value makes every reply read as "".
    gOAuthStatus = 0;
    for (const auto& c : cases) EXPECT_EQ(GetPostMsgV2(c.reply), c.status) << c.what;
}

TEST(GetPostMsgV2, FailedUploadReadsNothing) {
    // A nonzero status, here 7, yields "" even for a well-formed reply.
    gOAuthStatus = 7;
    EXPECT_EQ(GetPostMsgV2(R"({"text":"Hi","url":"http:\/\/x\/1"})"), "");
}
