#pragma once
// The bounds of every libcurl transfer, the kit's and the framework's HTTPSocket alike, in one place,
// with the one set of knobs by which tests shorten them.
#include <cstdint>

constexpr long kCurlConnectTimeoutSeconds = 15;
constexpr long kCurlStallBytesPerSecond = 1024;
constexpr long kCurlStallSeconds = 30;  // abort when under kCurlStallBytesPerSecond for this long
constexpr long kCurlTotalSeconds = 60;  // a kit transfer's whole time, unless OptionTimeOut says otherwise
constexpr int64_t kMaxReplyBytes = int64_t(1) << 20;  // the longest reply held in memory
constexpr int64_t kMaxHeaderBytes = int64_t(64) << 10;  // all header lines of a reply together

namespace curlbase {
// The stall bound of every transfer: kCurlStallSeconds, unless a test shortened it.
long StallSeconds();
// A transfer's total time limit of `seconds` (0: none), under the cap a test may have set.
long CappedTotalSeconds(long seconds);

// Tests only, for every later transfer of the kit and of HTTPSocket: shortens the stall bound (<= 0
// restores kCurlStallSeconds) and caps the total time limit (<= 0 removes the cap).
void SetStallSecondsForTesting(int seconds);
void SetTotalSecondsCapForTesting(int seconds);
}  // namespace curlbase
