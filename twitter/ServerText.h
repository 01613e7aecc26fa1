#pragma once
// What a server sends is data: it must not end a line of a file, start a header line or turn the text
// around on screen.
#include <string>

namespace ServerText {
// True when s holds a control character: a byte below 0x20, or 0x7F.
bool HasControlCharacter(const std::string& s);
// s without control characters (C0, DEL, C1) and without the invisible marks that break or reorder the
// text around them: U+061C, U+200E, U+200F, U+2028..U+202E and U+2066..U+2069.
std::string WithoutControlCharacters(const std::string& s);
}  // namespace ServerText
