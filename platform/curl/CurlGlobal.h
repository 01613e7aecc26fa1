#pragma once
// Inside the platform only: what every libcurl transfer of the kit and the framework shares (CurlGlobal.cpp).
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "curl/TransferLimits.h"

namespace curlbase {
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
// kCurlStallBytesPerSecond for StallSeconds()); the total time limit (0: none; capped as
// CappedTotalSeconds says); a cap on the announced reply length (0: none; a write callback must still
// refuse a longer unannounced reply); http and https only, redirects included. A refusal shows in
// set.Result().
void ApplyLimits(OptionSetter& set, long connectSeconds, long totalSeconds = 0, int64_t maxReplyBytes = 0);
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
}  // namespace curlbase
