#pragma once
// What a server sends is data: it must not end a line of a file, start a header line or turn the text
// around on screen.
#include <cstdint>
#include <string>

namespace ServerText {
// A control character here is one of C0, DEL or C1, or an invisible mark that breaks or reorders the
// text around it: U+061C, U+200E, U+200F, U+2028..U+202E and U+2066..U+2069.
// True when s holds one.
bool HasControlCharacter(const std::string& s);
// s without them.
std::string WithoutControlCharacters(const std::string& s);
// s as a box shows it: each of them a space, so no line break or direction change makes it read as
// another message; a text longer than kShownLength characters is cut to that many, the last one "…".
constexpr int64_t kShownLength = 500;
std::string AsShownText(const std::string& s);
}  // namespace ServerText
