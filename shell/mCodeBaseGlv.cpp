// Shared settings: cache file name, platform letter, and one window's cached geometry on its way
// from the cache to the window.
#include "shell/mCodeBaseGlv.h"

namespace mCodeBaseGlv {
namespace {
std::string pLocalCacheFileName;
std::string pPlatform;
int32_t pWinHeight = 0;
int32_t pWinLeft = 0;
int32_t pWinTop = 0;
int32_t pWinTransp = 0;
int32_t pWinWidth = 0;
}  // namespace

std::string GETpLocalCacheFileName() { return pLocalCacheFileName; }
void SETpLocalCacheFileName(const std::string& v) { pLocalCacheFileName = v; }
std::string GETpPlatform() { return pPlatform; }
void SETpPlatform(const std::string& v) { pPlatform = v; }
int32_t GETpWinHeight() { return pWinHeight; }
void SETpWinHeight(int32_t v) { pWinHeight = v; }
int32_t GETpWinWidth() { return pWinWidth; }
void SETpWinWidth(int32_t v) { pWinWidth = v; }
int32_t GETpWinLeft() { return pWinLeft; }
void SETpWinLeft(int32_t v) { pWinLeft = v; }
int32_t GETpWinTop() { return pWinTop; }
void SETpWinTop(int32_t v) { pWinTop = v; }
int32_t GETpWinTransp() { return pWinTransp; }
void SETpWinTransp(int32_t v) { pWinTransp = v; }
}  // namespace mCodeBaseGlv
