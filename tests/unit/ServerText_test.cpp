// What counts as a control character in a server's text: the check and the cleaning agree.
#include <gtest/gtest.h>

#include <string>

#include "twitter/ServerText.h"

namespace {

TEST(ServerText, CheckAndCleaningAgreeOnWhatIsAControlCharacter) {
    struct Case {
        std::string text, cleaned;
    };
    const Case cases[] = {
        {"plain token 42", "plain token 42"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // é and € stay
        {"a\nb", "ab"},
        {"a\tb\r", "ab"},
        {std::string("a\0b", 3), "ab"},
        {"a\x7F" "b", "ab"},
        {"a\xC2\x85" "b", "ab"},          // U+0085, a C1 line break
        {"a\xD8\x9C" "b", "ab"},          // U+061C
        {"a\xE2\x80\x8F" "b", "ab"},      // U+200F
        {"a\xE2\x80\xA8" "b", "ab"},      // U+2028, a line separator
        {"a\xE2\x80\xAE" "b", "ab"},      // U+202E turns the text around
        {"a\xE2\x81\xA7" "b", "ab"},      // U+2067
        {"a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b"},  // U+200B breaks and reorders nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(ServerText::WithoutControlCharacters(c.text), c.cleaned);
        EXPECT_EQ(ServerText::HasControlCharacter(c.text), c.cleaned != c.text);
    }
}

}  // namespace
