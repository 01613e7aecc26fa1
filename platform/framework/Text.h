#pragma once
// The framework's text functions. Strings are UTF-8; "characters" are Unicode code points.
// Positions count from 1. Comparisons and searches are case-sensitive.
#include <cstdint>
#include <string>

// Platform line end ("\n").
extern const std::string EndOfLine;

// Number of characters (code points) of s.
int64_t Len(const std::string& s);
// Number of bytes of s.
int64_t LenB(const std::string& s);
// `length` characters of s from the character `start` (1-based); a negative length means "to the end".
// A start below 1 counts as 1; a start past the end or a length of 0 gives "".
std::string Mid(const std::string& s, int64_t start, int64_t length = -1);
// The same on bytes.
std::string MidB(const std::string& s, int64_t start, int64_t length = -1);
// 1-based character position of the first `find` in s at or after character `start` (0 or 1 = from the
// beginning); 0 when absent or when find is empty.
int64_t InStr(int64_t start, const std::string& s, const std::string& find);
int64_t InStr(const std::string& s, const std::string& find);
// Field n (1-based) of s split at separator; "" when there are fewer fields or n < 1.
std::string NthField(const std::string& s, const std::string& separator, int64_t n);
// Every occurrence of find replaced, left to right, non-overlapping.
std::string ReplaceAll(const std::string& s, const std::string& find, const std::string& replacement);
// Every "\r\n", "\r" and "\n" turned into lineEnd.
std::string ReplaceLineEndings(const std::string& s, const std::string& lineEnd);
// Removes white space (blank, tab, line ends, and other Unicode white space) at both ends.
std::string Trim(const std::string& s);
std::string Uppercase(const std::string& s);
// One-character string of a code point, in UTF-8 (the framework's Chr and TextEncoding.Chr of UTF-8).
// Code points that UTF-8 can't carry (surrogates, above 0x10FFFF, negative) give "".
std::string Chr(int64_t codePoint);
// Decimal text of an integer, with a leading "-" when negative.
std::string Str(int64_t value);
inline std::string Str(int value) { return Str(static_cast<int64_t>(value)); }
// Shortest decimal text of a double that reads back the same number: 1, 1.5, 0.95, 4.77.
std::string Str(double value);
// Format with a pattern; only "#" is supported: a whole number, rounded, without separators or sign
// for non-negative values.
std::string Format(double value, const std::string& pattern);
// Reads a number from the start of s: decimal, or hexadecimal after "&h" (octal "&o", binary "&b";
// either case). Stops at the first character that doesn't belong; 0 when nothing is read.
double Val(const std::string& s);
// Rounds to the nearest whole number, halves away from zero.
double Round(double value);
// Percent-encodes every byte except the RFC 3986 unreserved set (A-Z a-z 0-9 - . _ ~), upper-case hex.
std::string EncodeURLComponent(const std::string& s);
// The same, appended to out.
void AppendEncodedURLComponent(std::string& out, const std::string& s);
// RFC 4648 Base64, lines of at most lineLength characters joined by EndOfLine (0 = one line).
std::string EncodeBase64(const std::string& data, int lineLength = 0);
