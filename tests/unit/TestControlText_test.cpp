// The test-control channel's escaping, which the program and the end-to-end driver share.
#include <gtest/gtest.h>

#include <string>

#include "framework/TestControlText.h"

namespace {

TEST(TestControlText, EscapedTextsAreOneLineAndComeBackUnchanged) {
    struct Case {
        std::string text, escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"two\nlines", "two\\nlines"},
        {"a\tb\r\n", "a\\tb\\r\\n"},
        {"C:\\new", "C:\\\\new"},  // a backslash before an n stays a backslash
        {"\\", "\\\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(testcontrol::Escape(c.text), c.escaped);
        EXPECT_EQ(testcontrol::Unescape(c.escaped), c.text);
    }
}

}  // namespace
