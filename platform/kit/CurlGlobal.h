#pragma once
// Inside the platform only: what every libcurl transfer of the kit and the framework shares.
namespace kitcurl {
// libcurl's global set-up, once per process.
void EnsureGlobalInit();
// Connect time-out and the stall bound (abort when below 1 byte/s for stallSeconds); no signals.
void ApplyLimits(void* easy, long connectSeconds, long stallSeconds);
}  // namespace kitcurl
