#pragma once
// Inside the platform only: what every libcurl transfer of the kit and the framework shares.
#include <cstdint>
#include <string>

namespace kitcurl {
// libcurl's global set-up, once per process.
void EnsureGlobalInit();
// The bounds of one transfer, no signals: the connect time-out; the stall bound (abort when under
// kCurlStallBytesPerSecond for stallSeconds); the total time limit (0: none; a test may cap it); a cap
// on the announced reply length (0: none; a write callback must still refuse a longer unannounced
// reply); http and https only, redirects included. Returns libcurl's code, 0 when every bound is set.
int ApplyLimits(void* easy, long connectSeconds, long stallSeconds, long totalSeconds = 0,
                int64_t maxReplyBytes = 0);
// The reason given for a reply longer than kMaxReplyBytes.
std::string ReplyTooLargeText();
// The stall bound of every later transfer: kCurlStallSeconds, unless a test shortened it (<= 0 restores).
long StallSeconds();
void SetStallSecondsForTesting(int seconds);
// Tests only: caps every later total time limit (<= 0 removes the cap).
void SetTotalSecondsCapForTesting(int seconds);
}  // namespace kitcurl
