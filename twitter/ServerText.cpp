#include "twitter/ServerText.h"

#include "framework/Text.h"

namespace ServerText {
namespace {
bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The one definition of a control character, for the check and the cleaning alike: the length of the
// UTF-8 control character or invisible mark at s[i], 0 when there is none there.
size_t ControlLength(const std::string& s, size_t i) {
    const auto at = [&s](size_t k) -> unsigned char { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
    const unsigned char c = at(i), second = at(i + 1), third = at(i + 2);
    if (IsControlByte(c)) return 1;
    if (c == 0xC2 && second >= 0x80 && second <= 0x9F) return 2;  // C1 controls
    if (c == 0xD8 && second == 0x9C) return 2;                     // U+061C
    if (c == 0xE2 && second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE)))
        return 3;  // U+200E, U+200F, U+2028..U+202E
    if (c == 0xE2 && second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;  // U+2066..U+2069
    return 0;
}
}  // namespace

bool HasControlCharacter(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (ControlLength(s, i)) return true;
    return false;
}

namespace {
// s with each control character replaced by `replacement`.
std::string ReplaceControlCharacters(const std::string& s, const std::string& replacement) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (const size_t skip = ControlLength(s, i)) {
            i += skip;
            out += replacement;
        } else {
            out += s[i++];
        }
    }
    return out;
}
}  // namespace

std::string WithoutControlCharacters(const std::string& s) { return ReplaceControlCharacters(s, ""); }

std::string AsShownText(const std::string& s) {
    const std::string shown = ReplaceControlCharacters(s, " ");
    if (Len(shown) <= kShownLength) return shown;
    return Mid(shown, 1, kShownLength - 1) + "\u2026";
}
}  // namespace ServerText
