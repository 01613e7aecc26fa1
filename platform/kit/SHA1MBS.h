#pragma once
#include <string>

class SHA1MBS {
public:
    // The raw 20-byte HMAC-SHA1 (RFC 2104) of data under key.
    static std::string HMAC(const std::string& key, const std::string& data);
};
