#pragma once
// Inside the platform only: what every libcurl transfer of the kit and the framework shares.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/TransferLimits.h"

namespace kitcurl {
// libcurl's global set-up, once per process.
void EnsureGlobalInit();

// Sets options on one easy handle and keeps the first code libcurl refused one with: a transfer that
// lacks any of its settings must not run.
class OptionSetter {
public:
    explicit OptionSetter(CURL* easy) : easy_(easy) {}
    template <class T>
    void operator()(CURLoption option, T value) {
        const CURLcode code = curl_easy_setopt(easy_, option, value);
        if (first_ == CURLE_OK) first_ = code;
    }
    CURLcode Result() const { return first_; }

private:
    CURL* easy_;
    CURLcode first_ = CURLE_OK;
};
// The reason given when a setting was refused: nothing was sent.
std::string OptionRefusedText(CURLcode code);

// The bounds of one transfer, no signals: the connect time-out; the stall bound (abort when under
// kCurlStallBytesPerSecond for stallSeconds); the total time limit (0: none; a test may cap it); a cap
// on the announced reply length (0: none; a write callback must still refuse a longer unannounced
// reply); http and https only, redirects included. A refusal shows in set.Result().
void ApplyLimits(OptionSetter& set, long connectSeconds, long stallSeconds, long totalSeconds = 0,
                 int64_t maxReplyBytes = 0);
// The reason given for a reply longer than kMaxReplyBytes.
std::string ReplyTooLargeText();

// Counts the reply's header bytes, every header block of the transfer included, against kMaxHeaderBytes.
struct HeaderBudget {
    size_t used = 0;
    bool exceeded = false;
    // False once the headers have passed the cap: the header callback then ends the transfer.
    bool Take(size_t bytes) {
        used += bytes;
        if (used > static_cast<size_t>(kMaxHeaderBytes)) exceeded = true;
        return !exceeded;
    }
};
// The reason given for reply headers longer than kMaxHeaderBytes.
std::string HeadersTooLargeText();

// The stall bound of every later transfer: kCurlStallSeconds, unless a test shortened it (<= 0 restores).
long StallSeconds();
void SetStallSecondsForTesting(int seconds);
// Tests only: caps every later total time limit (<= 0 removes the cap).
void SetTotalSecondsCapForTesting(int seconds);
}  // namespace kitcurl
