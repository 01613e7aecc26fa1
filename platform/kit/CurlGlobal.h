#pragma once
// Inside the platform only: what every libcurl transfer of the kit and the framework shares.
namespace kitcurl {
// libcurl's global set-up, once per process.
void EnsureGlobalInit();
// Connect time-out and the stall bound (abort when below 1 byte/s for stallSeconds); no signals.
void ApplyLimits(void* easy, long connectSeconds, long stallSeconds);
// The stall bound of every later transfer: kCurlStallSeconds, unless a test shortened it (<= 0 restores).
long StallSeconds();
void SetStallSecondsForTesting(int seconds);
}  // namespace kitcurl
