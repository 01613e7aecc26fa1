/*
 * Provides BASIC-style string and number functions over UTF-8 text held in std::string, with
 * 1-based positions. The character functions (Len, Mid, InStr) count code points by skipping UTF-8
 * continuation bytes, and the B variants count raw bytes. Str, Format and Val convert numbers,
 * Trim and Uppercase handle Unicode text, and the URL and Base64 encoders hand the work to
 * QByteArray. The only state the functions share is the EndOfLine constant, which EncodeBase64
 * puts between its lines.
 */
#include "framework/Text.h"

#include "framework/Utf8.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

const std::string EndOfLine = "\n";

namespace {

using utf8::isContinuation;

// Byte offset of the character `chars` characters after byte `from`; s.size() when past the end.
size_t byteOffset(const std::string& s, int64_t chars, size_t from = 0) {
    // Each step passes one lead byte and then every continuation byte after it, so the count is in
    // code points. Example: in "héllo" (é takes two bytes), 2 characters from byte 0 lands on byte
    // 3.
    size_t i = from;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
        --chars;
    }
    return i;
}

// Counts the bytes before `upToByte` that are not continuation bytes, which is the number of code
// points that start there.
int64_t charCount(const std::string& s, size_t upToByte) {
    int64_t n = 0;
    for (size_t i = 0; i < upToByte && i < s.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(s[i]))) ++n;
    return n;
}

// A fixed set of code points counts as white space: the ASCII controls from tab to carriage
// return, the space, and several Unicode space and line-separator characters.
bool isWhiteSpace(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

}  // namespace

int64_t Len(const std::string& s) { return charCount(s, s.size()); }

int64_t LenB(const std::string& s) { return static_cast<int64_t>(s.size()); }

// A start below 1 counts as 1, and a negative length takes the rest. A length of 0, or a start
// past the last character, gives "". Example: Mid("héllo", 2, 2) starts at byte 1 and ends at byte
// 4, giving "él".
std::string Mid(const std::string& s, int64_t start, int64_t length) {
    if (start < 1) start = 1;
    if (length == 0) return "";
    size_t from = byteOffset(s, start - 1);
    if (from >= s.size()) return "";
    if (length < 0) return s.substr(from);
    return s.substr(from, byteOffset(s, length, from) - from);
}

// Positions and length are in bytes here, so the result can cut a multi-byte character in two.
// After the clamp start-1 is never negative, so the unsigned compare is exact.
std::string MidB(const std::string& s, int64_t start, int64_t length) {
    if (start < 1) start = 1;
    if (length == 0 || static_cast<uint64_t>(start - 1) >= s.size()) return "";
    size_t from = static_cast<size_t>(start - 1);
    if (length < 0) return s.substr(from);
    return s.substr(from, static_cast<size_t>(length));
}

// The search is bytewise, from the start character's byte offset. The match's byte position is
// converted back to a 1-based character position, and 0 means not found or an empty `find`.
// Example: InStr(1, "héllo", "l") finds byte 3, which is 2 characters in, so it returns 3.
int64_t InStr(int64_t start, const std::string& s, const std::string& find) {
    if (find.empty()) return 0;
    if (start < 1) start = 1;
    size_t from = byteOffset(s, start - 1);
    if (from >= s.size()) return 0;
    size_t pos = s.find(find, from);
    if (pos == std::string::npos) return 0;
    return charCount(s, pos) + 1;
}

// A start of 0 is clamped to 1, so this searches from the first character.
int64_t InStr(const std::string& s, const std::string& find) { return InStr(0, s, find); }

// Fields are 1-based. Asking past the last field gives "", and an empty separator makes the whole
// text field 1. Example: NthField("a,b,c", ",", 2) skips one separator and returns "b".
std::string NthField(const std::string& s, const std::string& separator, int64_t n) {
    if (n < 1) return "";
    if (separator.empty()) return n == 1 ? s : "";
    size_t begin = 0;
    for (int64_t field = 1; field < n; ++field) {
        size_t pos = s.find(separator, begin);
        if (pos == std::string::npos) return "";
        begin = pos + separator.size();
    }
    size_t end = s.find(separator, begin);
    return s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Matches are replaced left to right without overlapping, and the scan resumes after each match in
// the original text, so the replacement is never searched. Example: "aaa" with "aa" replaced by
// "x" gives "xa".
std::string ReplaceAll(const std::string& s, const std::string& find, const std::string& replacement) {
    if (find.empty()) return s;
    std::string out;
    out.reserve(s.size());
    size_t begin = 0;
    for (size_t pos; (pos = s.find(find, begin)) != std::string::npos; begin = pos + find.size()) {
        out.append(s, begin, pos - begin);
        out += replacement;
    }
    out.append(s, begin, std::string::npos);
    return out;
}

// A CR LF pair becomes a single lineEnd. A lone CR or a lone LF each becomes one lineEnd too.
std::string ReplaceLineEndings(const std::string& s, const std::string& lineEnd) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += lineEnd;
        } else if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
    return out;
}

// The front is trimmed by decoding forward. The back is trimmed by stepping back to a lead byte
// and decoding from there. The back stops when that decode does not end exactly at `end`, so a
// malformed tail is kept.
std::string Trim(const std::string& s) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t len;
        if (!isWhiteSpace(utf8::decode(s, begin, &len))) break;
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && isContinuation(static_cast<unsigned char>(s[start]))) --start;
        size_t len;
        uint32_t cp = utf8::decode(s, start, &len);
        if (start + len != end || !isWhiteSpace(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// Pure ASCII text takes the byte loop. Any byte of 0x80 or more sends the whole text through
// QString::toUpper and back to UTF-8.
std::string Uppercase(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) { ascii = false; break; }
    if (ascii) {
        std::string out = s;
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    QByteArray up = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toUtf8();
    return std::string(up.constData(), static_cast<size_t>(up.size()));
}

// Values outside 0..0x10FFFF and the surrogate range D800..DFFF are not characters, so they give
// "".
std::string Chr(int64_t cp) {
    if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "";
    std::string out;
    utf8::append(out, static_cast<uint32_t>(cp));
    return out;
}

std::string Str(int64_t value) { return std::to_string(value); }

// std::to_chars without a format writes the shortest text that reads back as the same double.
// Example: 0.1 gives "0.1".
std::string Str(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";  // also for -0, which rounding small negatives produces
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// Only the pattern "#" is handled; any other pattern falls back to Str. std::round rounds halves
// away from zero, so 2.5 gives "3" and -2.5 gives "-3". The 9e18 bound stays below the largest
// long long, which is about 9.22e18.
std::string Format(double value, const std::string& pattern) {
    if (pattern != "#") return Str(value);
    if (std::isnan(value) || std::isinf(value)) return Str(value);
    double r = Round(value);
    if (r == 0) return "0";
    // Whole numbers that fit 64 bits (every timestamp) without printf's floating-point path.
    if (std::fabs(r) < 9.0e18) return std::to_string(static_cast<long long>(r));
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
}

// Only leading blanks and tabs are skipped. After "&" the letter h, o or b (either case) picks
// base 16, 8 or 2. Digits then accumulate with no sign until the first one the base rejects:
// "&hFF" gives 255 and "&b102" gives 2.
double Val(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i + 1 < s.size() && s[i] == '&') {
        char kind = static_cast<char>(s[i + 1] | 0x20);
        int base = kind == 'h' ? 16 : kind == 'o' ? 8 : kind == 'b' ? 2 : 0;
        if (base != 0) {
            double v = 0;
            for (i += 2; i < s.size(); ++i) {
                char c = s[i];
                int d = c >= '0' && c <= '9' ? c - '0'
                      : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                      : 99;
                if (d >= base) break;
                v = v * base + d;
            }
            return v;
        }
    }
    // In the decimal path an exponent counts only when digits follow it: "1e" reads as 1, and "
    // 12.5e3x" reads as 12500. Text with no digits before or after the point gives 0.
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t begin = i;
    auto digits = [&] {
        size_t n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++n; }
        return n;
    };
    size_t n = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        n += digits();
    }
    if (n == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t mark = i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) i = mark;
    }
    double v = 0;
    // The parsed range starts after the sign, and the sign is applied afterwards.
    std::from_chars(s.data() + begin, s.data() + i, v);
    return negative ? -v : v;
}

double Round(double value) { return std::round(value); }

void AppendEncodedURLComponent(std::string& out, const std::string& s) {
    // Qt leaves exactly the RFC 3986 unreserved set as it is and writes upper-case hex.
    const QByteArray encoded =
        QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size())).toPercentEncoding();
    out.append(encoded.constData(), static_cast<size_t>(encoded.size()));
}

std::string EncodeURLComponent(const std::string& s) {
    std::string out;
    AppendEncodedURLComponent(out, s);
    return out;
}

// With a lineLength of 0 or less, or when the output already fits, the result is a single line.
// Otherwise it is split into lines of lineLength characters, joined by EndOfLine with none after
// the last. Example: 10 bytes encode to 16 characters, which lineLength 8 splits into two lines.
std::string EncodeBase64(const std::string& data, int lineLength) {
    const QByteArray encoded = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())).toBase64();
    const std::string flat(encoded.constData(), static_cast<size_t>(encoded.size()));
    if (lineLength <= 0 || flat.size() <= static_cast<size_t>(lineLength)) return flat;
    std::string out;
    out.reserve(flat.size() + flat.size() / lineLength * EndOfLine.size());
    for (size_t line = 0; line < flat.size(); line += static_cast<size_t>(lineLength)) {
        if (line > 0) out += EndOfLine;
        out.append(flat, line, static_cast<size_t>(lineLength));
    }
    return out;
}
