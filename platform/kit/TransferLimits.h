#pragma once
// The bounds of every libcurl transfer, the kit's and the framework's HTTPSocket alike, in one place.
#include <cstdint>

constexpr long kCurlConnectTimeoutSeconds = 15;
constexpr long kCurlStallBytesPerSecond = 1024;
constexpr long kCurlStallSeconds = 30;  // abort when under kCurlStallBytesPerSecond for this long
constexpr long kCurlTotalSeconds = 60;  // a kit transfer's whole time, unless OptionTimeOut says otherwise
constexpr int64_t kMaxReplyBytes = int64_t(1) << 20;  // the longest reply held in memory
constexpr int64_t kMaxHeaderBytes = int64_t(64) << 10;  // all header lines of a reply together
