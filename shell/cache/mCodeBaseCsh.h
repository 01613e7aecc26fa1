#pragma once
// The window-position cache (SQLite).
#include <cstdint>
#include <string>

class Window;

namespace mCodeBaseCsh {
void sRBDB_CreateCacheDatabaseIfNotExist();
bool fRBDB_ConnectToLocalCache();
void SQL_s_Cache_FetchWindowPosition(const std::string& name);
void SQL_s_Cache_UpdateWindowPosition(const std::string& name, int32_t height, int32_t width, int32_t left,
                                      int32_t top, int32_t transp);
}  // namespace mCodeBaseCsh

// The placement rule the three remembering windows share.
namespace WindowPlacement {
// Fetch `name` and apply it to the window (minimum size floors, left 20 / top 60 floors).
void Restore(Window& window, const std::string& name);
// Store the window's height, width, left, top and the transparency value under `name`.
void Store(Window& window, const std::string& name, int32_t transparency);
}  // namespace WindowPlacement
