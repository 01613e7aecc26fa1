#pragma once
// Shared settings: cache file name, platform letter and the window-geometry hand-over values.
#include <cstdint>
#include <string>

namespace mCodeBaseGlv {
std::string GETpLocalCacheFileName();
void SETpLocalCacheFileName(const std::string& v);
std::string GETpPlatform();
void SETpPlatform(const std::string& v);
int32_t GETpWinHeight();
void SETpWinHeight(int32_t v);
int32_t GETpWinWidth();
void SETpWinWidth(int32_t v);
int32_t GETpWinLeft();
void SETpWinLeft(int32_t v);
int32_t GETpWinTop();
void SETpWinTop(int32_t v);
int32_t GETpWinTransp();
void SETpWinTransp(int32_t v);
}  // namespace mCodeBaseGlv
