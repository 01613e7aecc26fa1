// The plug-in kit's pure services: HMAC-SHA1, the JSON tree, the picture test and the POSIX path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/Files.h"
#include "framework/Window.h"
#include "kit/FileOps.h"
#include "kit/JSONMBS.h"
#include "kit/SHA1MBS.h"
#include "kit/Transitions.h"
#include "support/TestFolders.h"

namespace {

// Writes each byte as two lower-case hex digits, high half first, so a 20-byte digest becomes 40
// characters; byte 0xb6, for example, gives "b6". Reading the bytes as unsigned char keeps values
// at or above 0x80 from shifting in sign bits.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// RFC 2202, section 3, plus the empty key and message.
TEST(SHA1MBS, HmacMatchesRfc2202) {
    std::string key4;
    // key4 holds the bytes 1 through 25 in order, 25 bytes in all.
    for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
    struct Case {
        std::string key, data, digest;
    };
    const std::vector<Case> cases = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // HMAC returns the raw digest bytes, not hex text. That is why the size is checked as 20
        // and the comparison goes through hex().
        const std::string mac = SHA1MBS::HMAC(c.key, c.data);
        EXPECT_EQ(mac.size(), 20u);
        EXPECT_EQ(hex(mac), c.digest);
    }
}

TEST(SHA1MBS, KeyAndDataWithNulBytesCountInFull) {
    // The length-taking string constructor keeps the embedded NUL and the byte after it, so both
    // inputs are three bytes long. If either were cut at the NUL it would equal "k" or "d", and
    // the two MACs would match.
    const std::string a = SHA1MBS::HMAC(std::string("k\0x", 3), std::string("d\0y", 3));
    const std::string b = SHA1MBS::HMAC("k", "d");
    EXPECT_EQ(a.size(), 20u);
    EXPECT_NE(a, b);
}

// The members of a node as "label[value-walk]|...", walked with ChildNode and NextNode only.
std::string walk(const JSONMBS& node) {
    std::string out;
    // Each member of an object is a child node whose Text is its label and whose only child is its
    // value. So {"a":1} walks as "a[1]", an array's elements show bare as in "1|two|", and a value
    // without members, such as [ ], shows its raw text "[ ]" with no brackets added.
    for (auto child = node.ChildNode(); child; child = child->NextNode()) {
        if (!out.empty()) out += "|";
        out += child->Text();
        // Recurses once per nesting level of the document.
        if (child->ChildNode()) out += "[" + walk(*child) + "]";
    }
    return out;
}

// One parse check: name labels a failure, walked is the expected walk() output, and valid is the
// expected Valid().
struct JsonCase {
    const char* name;
    std::string input;
    std::string walked;
    bool valid;
};

TEST(JSONMBS, TreeWalkInDocumentOrder) {
    // Every refused input expects an empty walk. A document that fails anywhere must therefore
    // expose no members at all, not the part read before the error.
    const std::vector<JsonCase> cases = {
        {"upload reply", R"({"id":"abc","text":"Hi","url":"http:\/\/twitpic.example\/abc"})",
         "id[abc]|text[Hi]|url[http://twitpic.example/abc]", true},
        {"member order kept", R"({"b":1,"a":2,"c":3})", "b[1]|a[2]|c[3]", true},
        {"duplicate labels kept in order", R"({"url":"x","url":"y"})", "url[x]|url[y]", true},
        {"string escapes decoded", R"({"text":"caf\u00e9 \"q\" \\ \n \/"})", "text[caf\xc3\xa9 \"q\" \\ \n /]", true},
        {"null has no text", R"({"url":null,"n":1.5,"b":true})", "url[]|n[1.5]|b[true]", true},
        {"label escapes decoded", R"({"t\u0065xt":"v","\u00e9":1})", "text[v]|\xc3\xa9[1]", true},
        {"numbers and words as written", R"({"n":-1.50e+3,"z":0,"t":true,"f":false,"u":null})",
         "n[-1.50e+3]|z[0]|t[true]|f[false]|u[]", true},
        {"empty string value", R"({"url":""})", "url[]", true},
        {"white space around everything", " \r\n\t{ \"a\" :\n\"b\" , \"c\":[ ] }\n ", "a[b]|c[[ ]]", true},
        {"top-level array", R"([1,"two",null])", "1|two|", true},
        {"top-level scalar", R"("just text")", "just text", true},
        {"empty object", "{}", "", true},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", "a[1]", true},
        {"raw UTF-8 in strings", "{\"t\":\"\xe2\x82\xac \xf0\x9f\x98\x80\"}", "t[\xe2\x82\xac \xf0\x9f\x98\x80]", true},
        // Not JSON: a root without members.
        {"empty", "", "", false},
        {"blanks only", "  \n ", "", false},
        {"plain text", "Server error", "", false},
        {"HTML page", "<html><body>url: x</body></html>", "", false},
        {"truncated object", R"({"text":"Hi","url":"ht)", "", false},
        {"missing value", R"({"a":})", "", false},
        {"missing colon", R"({"a" 1})", "", false},
        {"trailing comma in object", R"({"a":1,})", "", false},
        {"trailing comma in array", "[1,]", "", false},
        {"single quotes", "{'a':1}", "", false},
        {"unquoted label", "{a:1}", "", false},
        {"text after the value", R"({"a":1} x)", "", false},
        {"two documents", R"({"a":1}{"b":2})", "", false},
        {"NUL after the value", std::string("{\"a\":1}\0", 8), "", false},
        {"leading zero", "[01]", "", false},
        {"bare point", "[1.]", "", false},
        {"lone minus", "[-]", "", false},
        {"bad exponent", "[1e]", "", false},
        {"misspelt word", "[nul]", "", false},
        {"word with tail", "[truex]", "", false},
        {"control character in string", "[\"a\x01\"]", "", false},
        {"unknown escape", R"(["\x"])", "", false},
        {"short unicode escape", R"(["\u12G4"])", "", false},
        {"escape at the end", "[\"\\", "", false},
        {"invalid UTF-8 byte", "[\"\xff\"]", "", false},
        {"overlong UTF-8", "[\"\xc0\xaf\"]", "", false},
        {"UTF-8 surrogate", "[\"\xed\xa0\x80\"]", "", false},
        {"truncated UTF-8", "[\"\xe2\x82\"]", "", false},
        {"UTF-8 beyond U+10FFFF", "[\"\xf4\x90\x80\x80\"]", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is a std::string, so the case whose eight bytes end in a NUL reaches the
        // parser whole.
        JSONMBS json(c.input);
        EXPECT_EQ(json.Valid(), c.valid);
        EXPECT_EQ(walk(json), c.walked);
        // The root stands alone: it never has a sibling, whether the document is valid or not.
        EXPECT_EQ(json.NextNode(), nullptr);
    }
}

TEST(JSONMBS, NestedValuesAreReachedOnlyThroughTheirValueNode) {
    JSONMBS json(R"({"user":{"text":"inner","url":"u"},"list":[1,{"k":"v"}],"url":"top"})");
    auto user = json.ChildNode();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Text(), "user");
    auto object = user->ChildNode();
    ASSERT_TRUE(object);
    // A nested object's value node carries the object's source text as its Text, and its members
    // hang below it.
    EXPECT_EQ(object->Text(), R"({"text":"inner","url":"u"})");
    EXPECT_EQ(object->NextNode(), nullptr);  // a member has one value
    EXPECT_EQ(walk(*object), "text[inner]|url[u]");

    auto list = user->NextNode();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Text(), "list");
    // The array's value node has the elements as children. The object element shows its source
    // text and then its own member walk.
    EXPECT_EQ(walk(*list->ChildNode()), R"(1|{"k":"v"}[k[v]])");

    auto url = list->NextNode();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->Text(), "url");
    EXPECT_EQ(url->ChildNode()->Text(), "top");
    // A scalar value is a leaf.
    EXPECT_EQ(url->ChildNode()->ChildNode(), nullptr);
    EXPECT_EQ(url->NextNode(), nullptr);
}

TEST(JSONMBS, NodesOutliveTheDocumentObject) {
    std::shared_ptr<JSONMBS> member;
    {
        JSONMBS json(R"({"url":"kept"})");
        // ChildNode hands out a shared_ptr, and this node and its value must stay readable after
        // json is destroyed at the end of the block.
        member = json.ChildNode();
    }
    ASSERT_TRUE(member);
    EXPECT_EQ(member->ChildNode()->Text(), "kept");
}

TEST(JSONMBS, DeepNestingIsRefusedWithoutCrashing) {
    const size_t deep = 200000;
    // Three shapes, each 200000 levels deep: unclosed arrays, balanced arrays, and unclosed
    // objects with a member innermost. Each must be refused as a whole, with no child, rather than
    // exhaust the stack.
    for (const std::string& text : {std::string(deep, '['), std::string(deep, '[') + std::string(deep, ']'),
                                    std::string(deep, '{') + "\"a\":1"}) {
        JSONMBS json(text);
        EXPECT_FALSE(json.Valid());
        EXPECT_EQ(json.ChildNode(), nullptr);
    }
    // Ordinary depths still parse.
    JSONMBS shallow(std::string(100, '[') + "7" + std::string(100, ']'));
    // So the nesting limit lies somewhere between 100 and 200000 levels.
    EXPECT_TRUE(shallow.Valid());
}

TEST(JSONMBS, LargeDocumentsParse) {
    // An 8 MiB string value must come back whole, and the member after it must still be found.
    const std::string big(8 * 1024 * 1024, 'x');
    JSONMBS json("{\"text\":\"" + big + "\",\"url\":\"u\"}");
    auto text = json.ChildNode();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ChildNode()->Text().size(), big.size());
    EXPECT_EQ(text->NextNode()->ChildNode()->Text(), "u");

    std::string array = "[";
    const int count = 200000;
    // Builds "[1,1,...,1]" with count elements; the condition puts no comma before the first one.
    for (int i = 0; i < count; ++i) array += i ? ",1" : "1";
    array += "]";
    JSONMBS many(array);
    int seen = 0;
    for (auto n = many.ChildNode(); n; n = n->NextNode()) ++seen;
    EXPECT_EQ(seen, count);

    // The same, cut short: refused as a whole.
    JSONMBS cut(array.substr(0, array.size() - 1));
    EXPECT_EQ(cut.ChildNode(), nullptr);
}

// The length is passed explicitly because the bytes contain NULs, which would otherwise end the
// string early.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
    "\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60\xf8\x5f\x0f\x00\x02\x87"
    "\x01\x80\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00\x00\x00\x00\x2c\x00\x00\x00"
    "\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);
// kPng with its header's width set to 0 (checksum to match).
const std::string kZeroWidthPng = kPng.substr(0, 12) +
                                  std::string("\x49\x48\x44\x52\x00\x00\x00\x00\x00\x00\x00\x01\x08\x06\x00"
                                              "\x00\x00\xf0\xd7\xaf\xb7",
                                              21) +
                                  kPng.substr(33);
// 17 bytes in all, passed with their length because the data bytes include NULs.
const std::string kPpm("P6\n2 1\n255\n\xff\x00\x00\x00\xff\x00", 17);

TEST(IsPictureFileMBS, JudgesTheContentNotTheName) {
    // All cases share one folder, each under its own file name.
    const std::string dir = testsupport::TestFolder() + "/pictures";
    struct Case {
        const char* name;
        std::string file;
        std::string content;
        bool picture;
    };
    // Together the cases show that the name and extension never matter. A bare 16-byte signature
    // is refused, 45 bytes that reach the header pass, and a header with a zero dimension is
    // refused.
    const std::vector<Case> cases = {
        {"PNG", "photo.png", kPng, true},
        {"PNG named as text", "photo.txt", kPng, true},
        {"PNG without extension", "photo", kPng, true},
        {"GIF", "anim.gif", kGif, true},
        {"PPM", "raw.ppm", kPpm, true},
        {"text named .png", "fake.png", "this is not a picture\n", false},
        {"empty file named .png", "empty.png", "", false},
        {"PNG signature only", "cut.png", kPng.substr(0, 16), false},
        {"PNG header of zero width", "zero.png", kZeroWidthPng, false},
        // Judged by the header alone: the pixels are never decoded.
        {"PNG with its pixel data cut off", "cut2.png", kPng.substr(0, 45), true},
        {"JPEG marker then text", "fake.jpg", "\xff\xd8\xff\xe0 not really", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its file first, so the check reads real content from disk.
        FolderItem item(testsupport::WriteFile(dir + "/" + c.file, c.content));
        EXPECT_EQ(IsPictureFileMBS(item), c.picture);
    }
    SCOPED_TRACE("missing file and folder");
    // A path with no file and a folder whose name ends in .png both count as no picture.
    EXPECT_FALSE(IsPictureFileMBS(FolderItem(dir + "/missing.png")));
    std::filesystem::create_directories(dir + "/folder.png");
    EXPECT_FALSE(IsPictureFileMBS(FolderItem(dir + "/folder.png")));
}

TEST(UnixpathMBS, IsThePosixPath) {
    // The path comes back unchanged, spaces and non-ASCII bytes included, with no quoting or
    // escaping.
    EXPECT_EQ(UnixpathMBS(FolderItem("/tmp/some folder/picture ä.png")), "/tmp/some folder/picture ä.png");
}

TEST(CGSTransitionMBS, NoTransitionWhereTheWindowSystemCannotAnimate) {
    CGSConnectionMBS connection;
    CGSTransitionRequestMBS request;
    request.TransitionType = 9;
    request.TransitionOption = 1;
    EXPECT_EQ(connection.NewTransition(request), nullptr);  // no window

    auto window = std::make_shared<Window>();
    window->Constructor();
    window->Show();
    // CGSWindow wraps the shown window; its window member must point at the very object passed in.
    request.Win = connection.CGSWindow(*window);
    ASSERT_TRUE(request.Win);
    EXPECT_EQ(request.Win->window, window.get());
    EXPECT_EQ(connection.NewTransition(request), nullptr);  // the offscreen platform
    window->Close();
}

}  // namespace
