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

// A box shows a server's text on one line, in its own order, and not without end.
TEST(ServerText, ShownTextHasSpacesForControlCharactersAndAtMost500Characters) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string euro = "\xE2\x82\xAC";
    std::string euros499, euros500, euros501;
    for (int i = 0; i < 501; ++i) (i < 499 ? euros499 : i < 500 ? euros500 : euros501) += euro;
    euros500 = euros499 + euros500;
    euros501 = euros500 + euros501;
    struct Case {
        const char* what;
        std::string text, shown;
    };
    const Case cases[] = {
        {"plain", "Over capacity", "Over capacity"},
        {"line breaks", "Not found\r\nYour update was sent", "Not found  Your update was sent"},
        {"right-to-left override", "a\xE2\x80\xAE" "cba\xE2\x80\xAC" "d", "a cba d"},
        {"isolates and marks", "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8Fy\xD8\x9C", " x  y "},
        {"C1 and DEL", "a\xC2\x85" "b\x7F", "a b "},
        {"500 characters stay whole", euros500, euros500},
        {"501 are cut, by characters", euros501, euros499 + ellipsis},
        {"cut after the cleaning", std::string(600, '\n'), std::string(499, ' ') + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ServerText::AsShownText(c.text), c.shown);
    }
}

}  // namespace
