/*
 * Pins down the text helpers' contract: UTF-8 character counts and positions, one-based fields and
 * starts, percent and Base64 encoding, reading and writing numbers, and the text of an exception.
 * Each test feeds fixed inputs, mostly edge cases, and compares the exact result.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/Exceptions.h"
#include "framework/Text.h"

TEST(Text, LenCountsCharactersAndLenBBytes) {
    EXPECT_EQ(Len(""), 0);
    EXPECT_EQ(Len("abc"), 3);
    // Len counts characters and LenB counts bytes: the two-, three- and four-byte sequences add 1
    // + 2 + 3 bytes to the 9 characters, giving 15.
    EXPECT_EQ(Len("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"), 9);  // é, €, 😀
    EXPECT_EQ(LenB("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"), 15);
}

TEST(Text, MidCountsCharactersFromOne) {
    const std::string s = "a\xC3\xA9z\xE2\x82\xAC";  // a é z €
    struct Case { int64_t start, length; std::string expected; };
    // s is four characters in seven bytes. A start below 1 counts as 1 without shortening the
    // length, so start -5 with length 2 still gives two characters; a negative length runs to the
    // end, and a start past the end or a zero length gives empty text.
    for (const Case& c : std::initializer_list<Case>{
             {1, -1, s}, {2, 1, "\xC3\xA9"}, {2, 2, "\xC3\xA9z"}, {4, 1, "\xE2\x82\xAC"}, {3, 100, "z\xE2\x82\xAC"},
             {0, 1, "a"}, {-5, 2, "a\xC3\xA9"}, {5, 1, ""}, {99, -1, ""}, {2, 0, ""}}) {
        EXPECT_EQ(Mid(s, c.start, c.length), c.expected) << "start " << c.start << " length " << c.length;
    }
    // MidB counts bytes from one; a missing length runs to the end, and a length past the end
    // stops there.
    EXPECT_EQ(MidB("abcdef", 3, 2), "cd");
    EXPECT_EQ(MidB("abcdef", 5), "ef");
    EXPECT_EQ(MidB("abc", 2, 10), "bc");
    EXPECT_EQ(MidB("abc", 4, 1), "");
}

TEST(Text, InStrGivesCharacterPositionOrZero) {
    EXPECT_EQ(InStr(0, "hello world", "world"), 7);
    // Starts 0 and 1 both search from the first character; start 6 skips the o at 5 and finds the
    // one at 8. An empty needle or a start past the end gives 0.
    EXPECT_EQ(InStr(1, "hello world", "o"), 5);
    EXPECT_EQ(InStr(6, "hello world", "o"), 8);
    EXPECT_EQ(InStr(0, "hello", "xyz"), 0);
    EXPECT_EQ(InStr(0, "hello", ""), 0);
    EXPECT_EQ(InStr(0, "hello", "Hello"), 0) << "searches are case-sensitive";
    EXPECT_EQ(InStr(0, "\xC3\xA9t\xC3\xA9", "t"), 2) << "positions count characters";
    EXPECT_EQ(InStr(99, "hello", "h"), 0);
    EXPECT_EQ(InStr("<a><b>", "<b>"), 4);
}

// n of 0 or past the last field gives empty text, an empty field between two separators stays
// empty, and a separator may be several characters long.
TEST(Text, NthFieldCountsFromOneAndGivesEmptyBeyond) {
    struct Case { std::string s, sep; int64_t n; std::string expected; };
    for (const Case& c : std::initializer_list<Case>{
             {"a=1&b=2", "&", 1, "a=1"}, {"a=1&b=2", "&", 2, "b=2"}, {"a=1&b=2", "&", 3, ""},
             {"a=1&b=2", "&", 0, ""}, {"oauth_token=xyz", "=", 2, "xyz"}, {"a::b::c", "::", 3, "c"},
             {"a,,c", ",", 2, ""}, {"abc", ",", 1, "abc"}, {"abc", ",", 2, ""}, {"", ",", 1, ""}}) {
        EXPECT_EQ(NthField(c.s, c.sep, c.n), c.expected) << c.s << " " << c.sep << " " << c.n;
    }
}

TEST(Text, ReplaceAllAndLineEndings) {
    EXPECT_EQ(ReplaceAll("a/b/c", "/", "\\/"), "a\\/b\\/c");
    // After a match the scan resumes past it, so the third a cannot pair with the second.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba") << "left to right, non-overlapping";
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("aAa", "a", ""), "A");
    // CR LF, a lone CR and a lone LF are each one line end, but LF then CR is two, so an empty
    // line follows d.
    EXPECT_EQ(ReplaceLineEndings("a\r\nb\rc\nd\n\re", "\n"), "a\nb\nc\nd\n\ne");
    EXPECT_EQ(ReplaceLineEndings("x\ny", "\r\n"), "x\r\ny");
    EXPECT_EQ(EndOfLine, "\n");
}

TEST(Text, TrimAndUppercase) {
    EXPECT_EQ(Trim("  \t\r\n hi there \n\t "), "hi there");
    EXPECT_EQ(Trim("\xC2\xA0\xE3\x80\x80word\xE2\x80\x83"), "word") << "Unicode white space";
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(Trim("\xC0\xA0x\xC2"), "\xC0\xA0x\xC2") << "malformed bytes are no white space";
    EXPECT_EQ(Uppercase("Message: no such table"), "MESSAGE: NO SUCH TABLE");
    EXPECT_EQ(Uppercase("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
}

TEST(Text, ChrGivesUtf8OfACodePoint) {
    EXPECT_EQ(Chr(9), "\t");
    EXPECT_EQ(Chr(13), "\r");
    EXPECT_EQ(Chr(65), "A");
    EXPECT_EQ(Chr(0xE9), "\xC3\xA9");
    EXPECT_EQ(Chr(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(Chr(0x1F600), "\xF0\x9F\x98\x80");
    // Surrogates, values beyond the Unicode range and negatives have no UTF-8 form and give empty
    // text.
    EXPECT_EQ(Chr(0xD800), "");
    EXPECT_EQ(Chr(0xDFFF), "");
    EXPECT_EQ(Chr(0x110000), "");
    EXPECT_EQ(Chr(-1), "");
}

TEST(Text, StrOfNumbers) {
    EXPECT_EQ(Str(int64_t{0}), "0");
    EXPECT_EQ(Str(42), "42");
    EXPECT_EQ(Str(-7), "-7");
    // The megabyte line of the download window: bytes / 1048576, rounded to two decimals.
    struct Case { int64_t bytes; std::string expected; };
    for (const Case& c : std::initializer_list<Case>{{1000000, "0.95"}, {1048576, "1"}, {1572864, "1.5"},
                                                     {5000000, "4.77"}, {10485759, "10"}, {5253, "0.01"}, {0, "0"}}) {
        // Worked case: 1000000 / 1048576 = 0.9537, times 100 is 95.37, rounded to 95, over 100 is
        // 0.95; 10485759 gives 999.9999, which rounds to 1000 and prints as 10 because Str drops
        // trailing zeros; 5253 gives 0.501, which rounds up to 0.01.
        double mb = Round(static_cast<double>(c.bytes) / 1048576 * 100) / 100;
        EXPECT_EQ(Str(mb), c.expected) << c.bytes;
    }
    EXPECT_EQ(Str(-0.0), "0");
    EXPECT_EQ(Str(-2.5), "-2.5");
}

TEST(Text, FormatHashWritesAWholeNumber) {
    // No exponent form even past ten digits; halves round away from zero, as Round does.
    EXPECT_EQ(Format(1299999999.0, "#"), "1299999999");
    EXPECT_EQ(Format(12345678901.0, "#"), "12345678901");
    EXPECT_EQ(Format(2.5, "#"), "3");
    EXPECT_EQ(Format(0.2, "#"), "0");
    EXPECT_EQ(Format(-3.5, "#"), "-4");
}

TEST(Text, ValReadsDecimalAndHexPrefixes) {
    struct Case { std::string s; double expected; };
    // A &h or &H prefix reads hex digits up to the first non-hex one, so &h1g is 1 and a bare
    // prefix is 0; decimal reading skips leading spaces, stops where a number cannot continue, and
    // ignores an e with no digits after it.
    for (const Case& c : std::initializer_list<Case>{
             {"&h00e9", 233}, {"&H41", 65}, {"&hFFFF", 65535}, {"&h", 0}, {"&hzz", 0}, {"&h1g", 1},
             {"42", 42}, {"  12.5kg", 12.5}, {"-3", -3}, {"1e3", 1000}, {"1e", 1}, {"abc", 0}, {"", 0},
             {".5", 0.5}}) {
        EXPECT_DOUBLE_EQ(Val(c.s), c.expected) << c.s;
    }
}

// Halves go away from zero, never to the even neighbour, so 2.5 becomes 3.
TEST(Text, RoundHalvesAwayFromZero) {
    EXPECT_EQ(Round(0.5), 1);
    EXPECT_EQ(Round(1.5), 2);
    EXPECT_EQ(Round(2.5), 3);
    EXPECT_EQ(Round(-2.5), -3);
    EXPECT_EQ(Round(2.49), 2);
}

TEST(Text, EncodeURLComponentLeavesOnlyTheUnreservedSet) {
    std::string unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    EXPECT_EQ(EncodeURLComponent(unreserved), unreserved);
    EXPECT_EQ(EncodeURLComponent(" !*'();:@&=+$,/?#[]%"),
              "%20%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25");
    EXPECT_EQ(EncodeURLComponent("\xC3\xA9\n"), "%C3%A9%0A") << "UTF-8 bytes, upper-case hex";
    EXPECT_EQ(EncodeURLComponent(""), "");
}

TEST(Text, EncodeURLComponentOfEveryByteAtEveryPosition) {
    // Every byte value at every position of texts of up to 50 bytes, among unreserved bytes and among
    // escaped ones: the signature depends on each byte's encoding.
    std::string escaped[256];
    // The expected encoding of each byte: itself in the unreserved set, otherwise % and two
    // upper-case hex digits.
    for (int c = 0; c < 256; ++c) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        escaped[c] = unreserved ? std::string(1, static_cast<char>(c)) : hex;
    }
    // Two fillers, one unreserved and one escaped, times 1275 positions over lengths 1 to 50,
    // times 256 bytes, gives 652800 encodings.
    for (unsigned char filler : {'a', ' '}) {
        for (size_t length = 1; length <= 50; ++length) {
            for (size_t at = 0; at < length; ++at) {
                for (int c = 0; c < 256; ++c) {
                    std::string s(length, static_cast<char>(filler));
                    s[at] = static_cast<char>(c);
                    std::string expected;
                    for (size_t i = 0; i < length; ++i) expected += i == at ? escaped[c] : escaped[filler];
                    if (EncodeURLComponent(s) != expected) {
                        ADD_FAILURE() << "byte " << c << " at " << at << " of " << length << " among '" << filler
                                      << "': " << EncodeURLComponent(s);
                        // Stop at the first mismatch, so that one broken byte does not report
                        // thousands of failures.
                        return;
                    }
                }
            }
        }
    }
}

TEST(Text, AppendEncodedURLComponentKeepsWhatIsThere) {
    std::string out = "POST&";
    AppendEncodedURLComponent(out, "http://h/p");
    out += '&';
    AppendEncodedURLComponent(out, "");
    // Appending keeps the earlier text, an empty input adds nothing, and a % already in the input
    // is encoded again, so %20 becomes %2520.
    AppendEncodedURLComponent(out, "a=1&b=%20 and a text long enough for the blocks of sixteen");
    EXPECT_EQ(out,
              "POST&http%3A%2F%2Fh%2Fp&a%3D1%26b%3D%2520%20and%20a%20text%20long%20enough%20for%20the%20blocks"
              "%20of%20sixteen");
}

TEST(Text, EncodeBase64WrapsAt76WithoutTrailingLineEnd) {
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
    EXPECT_EQ(EncodeBase64("foob"), "Zm9vYg==");
    EXPECT_EQ(EncodeBase64("fooba"), "Zm9vYmE=");
    EXPECT_EQ(EncodeBase64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(EncodeBase64("\xfb\xff\xbf"), "+/+/") << "the last two digits";
    EXPECT_EQ(EncodeBase64(std::string("\0\xff", 2), 76), "AP8=");

    // 100 bytes make 34 groups of four digits, 136 characters; one line end after the 76th gives
    // 137. Removing it must yield the unwrapped form, so the width only adds breaks.
    std::string data(100, 'x');  // 136 Base64 characters
    std::string wrapped = EncodeBase64(data, 76);
    ASSERT_EQ(wrapped.size(), 137u);
    EXPECT_EQ(wrapped[76], '\n');
    EXPECT_NE(wrapped.back(), '\n');
    EXPECT_EQ(ReplaceAll(wrapped, "\n", ""), EncodeBase64(data));

    std::string exact(57, 'y');  // exactly 76 characters: one line, no line end
    EXPECT_EQ(EncodeBase64(exact, 76).find('\n'), std::string::npos);
    EXPECT_EQ(EncodeBase64(exact, 76).size(), 76u);
}

TEST(Text, StrOfAnExceptionNamesClassNumberAndMessage) {
    EXPECT_EQ(Str(IOException("Permission denied", 13)), "IOException (13): Permission denied");
    // Comparing in upper case makes the check ignore letter case; an exception built without a
    // number shows 0.
    EXPECT_EQ(Uppercase(Str(NilObjectException("The file is nil"))), "NILOBJECTEXCEPTION (0): THE FILE IS NIL");
}
