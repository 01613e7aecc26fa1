#pragma once
// The window-position cache as tests see it: its file, its rows, and the geometry it hands to windows.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {
// The cache file in this test's data folder.
std::string CachePath();
// A database file where the cache belongs, written but without the cache's table.
void CreateCacheWithoutTable();
// The rows a query on the cache file gives, each its columns' values joined by "|". A query that
// fails is a test failure.
std::vector<std::string> QueryCache(const std::string& sql, const std::vector<std::string>& columns,
                                    const std::vector<std::string>& params = {});
// The geometry handed over from the cache: height, width, left, top, transparency.
std::vector<int32_t> HandOver();
void ResetHandOver();
}  // namespace testsupport
