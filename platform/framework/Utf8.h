#pragma once
// Inside the platform only: UTF-8 sequences, shared by the text functions and the JSON reader.
#include <cstddef>
#include <cstdint>
#include <string>

namespace utf8 {

constexpr uint32_t kInvalid = 0xFFFFFFFF;

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the sequence at s[i], its length in *len. A malformed sequence (overlong, a
// surrogate, beyond U+10FFFF, cut short, a stray continuation byte) gives kInvalid with *len 1.
inline uint32_t decode(const std::string& s, size_t i, size_t* len) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    *len = 1;
    if (c < 0x80) return c;
    size_t n;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return kInvalid;
    }
    if (i + n > s.size()) return kInvalid;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char cc = byte(i + k);
        if (cc < (k == 1 ? lo : 0x80) || cc > (k == 1 ? hi : 0xBF)) return kInvalid;
        cp = (cp << 6) | (cc & 0x3F);
    }
    *len = n;
    return cp;
}

// Appends the UTF-8 bytes of a code point (the caller keeps it within U+10FFFF).
inline void append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace utf8
