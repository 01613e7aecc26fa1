// What every libcurl transfer shares: the global set-up, the bounds and the texts of their failures.
#include "curl/CurlGlobal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>

namespace {
std::atomic<long> g_stallSeconds{kCurlStallSeconds};
std::atomic<long> g_totalSecondsCap{0};  // 0: no cap

const char kWebProtocols[] = "http,https";
}  // namespace

long curlbase::StallSeconds() { return g_stallSeconds; }

long curlbase::CappedTotalSeconds(long seconds) {
    const long cap = g_totalSecondsCap;
    return seconds > 0 && cap > 0 ? std::min(seconds, cap) : seconds;
}

void curlbase::SetStallSecondsForTesting(int seconds) { g_stallSeconds = seconds > 0 ? seconds : kCurlStallSeconds; }

void curlbase::SetTotalSecondsCapForTesting(int seconds) { g_totalSecondsCap = seconds > 0 ? seconds : 0; }

void curlbase::EnsureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // With CURLOPT_NOSIGNAL libcurl leaves SIGPIPE to the program; a peer closing a connection
        // mid-send must give an error, not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

std::string curlbase::ReplyTooLargeText() {
    return "The reply was larger than " + std::to_string(kMaxReplyBytes >> 20) + " MiB";
}

std::string curlbase::HeadersTooLargeText() {
    return "The reply's headers were larger than " + std::to_string(kMaxHeaderBytes >> 10) + " KiB";
}

std::string curlbase::OptionRefusedText(CURLcode code) {
    return std::string("libcurl refused a setting of the transfer (") + curl_easy_strerror(code) +
           "), so nothing was sent";
}

void curlbase::ApplyLimits(OptionSetter& set, long connectSeconds, long totalSeconds, int64_t maxReplyBytes) {
    totalSeconds = CappedTotalSeconds(totalSeconds);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, connectSeconds);
    set(CURLOPT_LOW_SPEED_LIMIT, kCurlStallBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, StallSeconds());
    set(CURLOPT_TIMEOUT, totalSeconds > 0 ? totalSeconds : 0L);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxReplyBytes > 0 ? maxReplyBytes : 0));
    set(CURLOPT_PROTOCOLS_STR, kWebProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
}
