// The stand-in's own RFC 5849 signature code, independent of the program's.
#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "standin/Standin.h"

namespace standin {

namespace {
// Gives the value of one hex digit in either case, or -1, so percentDecode can tell a valid escape
// from a malformed one.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips blanks, tabs and line ends from both ends; an empty or all-blank string gives an empty
// result.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Returns the first value under name, or null when it is absent, and reports through count how
// many pairs carry that name, so callers can read a parameter and catch repeats of it with one
// search.
const std::string* find(const Params& params, const std::string& name, int* count = nullptr) {
    const std::string* found = nullptr;
    int n = 0;
    for (const auto& p : params) {
        if (p.first == name) {
            if (!found) found = &p.second;
            ++n;
        }
    }
    if (count) *count = n;
    return found;
}
}  // namespace

// Keeps only ASCII letters, digits and -._~ as they are and writes every other byte as %XX in
// upper-case hex. So a blank becomes %20, '+' becomes %2B, and each byte of a multi-byte UTF-8
// character is escaped on its own.
std::string percentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Turns each %XX with two hex digits into its byte and keeps a '%' without them as a literal
// character. '+' stays as it is here; parseForm turns it into a blank before calling this.
std::string percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits on '&' and then at the first '='. Empty pieces, such as the one in "a=1&&b=2" or after a
// trailing '&', are dropped. A name with no '=' gets an empty value, and repeated names are all
// kept in their order.
Params parseQuery(const std::string& rawQuery) {
    Params params;
    size_t pos = 0;
    // The test is <= so the piece after the last '&' is still read; after it, pos becomes size + 1
    // and the loop ends.
    while (pos <= rawQuery.size()) {
        size_t amp = rawQuery.find('&', pos);
        if (amp == std::string::npos) amp = rawQuery.size();
        std::string pair = rawQuery.substr(pos, amp - pos);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            if (eq == std::string::npos)
                params.emplace_back(percentDecode(pair), "");
            else
                params.emplace_back(percentDecode(pair.substr(0, eq)), percentDecode(pair.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    return params;
}

std::string encodeQuery(const Params& params) {
    std::string out;
    for (const auto& p : params) {
        if (!out.empty()) out += '&';
        out += percentEncode(p.first) + "=" + percentEncode(p.second);
    }
    return out;
}

// Builds the parameter part of the base string from every pair except oauth_signature. Names and
// values are percent-encoded first and then sorted by encoded name, and by encoded value for equal
// names, before they are joined.
std::string normalizedParameters(const Params& params) {
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& p : params) {
        if (p.first == "oauth_signature") continue;
        encoded.emplace_back(percentEncode(p.first), percentEncode(p.second));
    }
    // Sorting happens after encoding, so the byte order of the encoded forms decides: "a%20b"
    // sorts before "a-b" because '%' is below '-'.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& p : encoded) {
        if (!out.empty()) out += '&';
        out += p.first + "=" + p.second;
    }
    return out;
}

// The parameter string is encoded a second time here, so its own '&' and '=' appear as %26 and
// %3D; only the method is upper-cased.
std::string signatureBaseString(const std::string& method, const std::string& baseUrl, const Params& params) {
    std::string m = method;
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return m + "&" + percentEncode(baseUrl) + "&" + percentEncode(normalizedParameters(params));
}

// Both secrets are encoded and joined by '&'; an empty token secret still leaves the trailing '&'.
std::string signingKey(const std::string& consumerSecret, const std::string& tokenSecret) {
    return percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
}

// Computes HMAC-SHA1 of text under key through Qt and returns it as padded standard Base64, the
// form that oauth_signature carries.
std::string hmacSha1Base64(const std::string& key, const std::string& text) {
    QByteArray digest = QMessageAuthenticationCode::hash(QByteArray::fromStdString(text),
                                                         QByteArray::fromStdString(key),
                                                         QCryptographicHash::Sha1);
    return digest.toBase64().toStdString();
}

// Returns "ok" or the first reason for refusal, and the caller stores that text as the request's
// verdict. The checks run in this order, so a repeated parameter is reported before any missing or
// wrong one.
std::string verifySignature(const std::string& method, const std::string& baseUrl, const Params& params,
                            const Expected& expected) {
    // Each protocol parameter may appear at most once; find is used here only for its count.
    for (const char* name : {"oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                             "oauth_timestamp", "oauth_token", "oauth_version", "oauth_verifier"}) {
        int count = 0;
        find(params, name, &count);
        if (count > 1) return std::string("duplicate ") + name;
    }
    const std::string* signature = find(params, "oauth_signature");
    if (!signature) return "no oauth_signature";
    const std::string* key = find(params, "oauth_consumer_key");
    if (!key || *key != expected.consumerKey) return "wrong oauth_consumer_key";
    const std::string* sigMethod = find(params, "oauth_signature_method");
    if (!sigMethod || *sigMethod != "HMAC-SHA1") return "oauth_signature_method is not HMAC-SHA1";
    const std::string* version = find(params, "oauth_version");
    if (!version || *version != "1.0") return "oauth_version is not 1.0";
    const std::string* nonce = find(params, "oauth_nonce");
    if (!nonce || nonce->empty()) return "no oauth_nonce";
    const std::string* timestamp = find(params, "oauth_timestamp");
    // The timestamp has to be a non-empty run of digits; its value is never compared with the
    // clock.
    if (!timestamp || timestamp->empty() ||
        !std::all_of(timestamp->begin(), timestamp->end(), [](unsigned char c) { return std::isdigit(c); }))
        return "bad oauth_timestamp";
    // Only endpoints that set tokenRequired check the token; for the others any token, or none,
    // passes.
    if (expected.tokenRequired) {
        const std::string* token = find(params, "oauth_token");
        if (!token || *token != expected.token) return "wrong oauth_token";
    }
    // The signature is recomputed from the expected secrets, never from anything in the request,
    // so a client with the right key but a wrong secret fails only here.
    std::string computed = hmacSha1Base64(signingKey(expected.consumerSecret, expected.tokenSecret),
                                          signatureBaseString(method, baseUrl, params));
    if (computed != *signature) return "signature mismatch";
    return "ok";
}

// Checks the signature of a raw query string and nothing else; it returns false when
// oauth_signature is absent.
bool verifyQuerySignature(const std::string& method, const std::string& baseUrl, const std::string& rawQuery,
                          const std::string& consumerSecret, const std::string& tokenSecret) {
    Params params = parseQuery(rawQuery);
    const std::string* signature = find(params, "oauth_signature");
    if (!signature) return false;
    return hmacSha1Base64(signingKey(consumerSecret, tokenSecret), signatureBaseString(method, baseUrl, params)) ==
           *signature;
}

// Appends the protocol parameters and leaves oauth_token out when token is empty. The signature
// argument is built before its own pair is appended, and normalizedParameters skips that pair in
// any case.
Params signParams(const std::string& method, const std::string& baseUrl, Params params,
                  const std::string& consumerKey, const std::string& consumerSecret, const std::string& token,
                  const std::string& tokenSecret, const std::string& nonce, const std::string& timestamp) {
    params.emplace_back("oauth_consumer_key", consumerKey);
    params.emplace_back("oauth_nonce", nonce);
    params.emplace_back("oauth_signature_method", "HMAC-SHA1");
    params.emplace_back("oauth_timestamp", timestamp);
    if (!token.empty()) params.emplace_back("oauth_token", token);
    params.emplace_back("oauth_version", "1.0");
    params.emplace_back("oauth_signature", hmacSha1Base64(signingKey(consumerSecret, tokenSecret),
                                                          signatureBaseString(method, baseUrl, params)));
    return params;
}

// Reads a header of the form OAuth k="v", ... into pairs. The "OAuth " prefix is matched
// case-sensitively after trimming, and without it no pairs come back. Items are split on ',' and
// those without '=' are skipped. One pair of surrounding quotes is removed, and both sides are
// percent-decoded.
Params parseAuthorizationHeader(const std::string& value) {
    Params params;
    std::string rest = trim(value);
    if (rest.compare(0, 6, "OAuth ") != 0) return params;
    rest = rest.substr(6);
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t comma = rest.find(',', pos);
        if (comma == std::string::npos) comma = rest.size();
        std::string item = trim(rest.substr(pos, comma - pos));
        pos = comma + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string v = trim(item.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        params.emplace_back(percentDecode(trim(item.substr(0, eq))), percentDecode(v));
    }
    return params;
}

std::string jsonEscape(const std::string& utf8) {
    std::string out;
    auto unicode = [&out](unsigned cp) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        out += buf;
    };
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) unicode(c); else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // Decode one UTF-8 sequence; a broken byte stands for itself (U+FFFD).
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        unsigned cp = extra == 3 ? (c & 7u) : extra == 2 ? (c & 15u) : (c & 31u);
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= utf8.size()) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false; else cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Only the lead byte is consumed on a short or broken sequence, so the byte after it is
        // examined again on its own.
        if (!ok) {
            unicode(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unicode(0xD800 + (cp >> 10));
            unicode(0xDC00 + (cp & 0x3FF));
        } else {
            unicode(cp);
        }
        i += extra + 1;
    }
    return out;
}

}  // namespace standin
