#pragma once
// Version numbers of dot-separated decimal parts ("1.2.10").
#include <optional>
#include <string>

// Compares two version numbers part by part as numbers; missing parts count as 0 ("1.2" equals
// "1.2.0"). Gives <0, 0 or >0, or nullopt when either text is not a version number (empty, a part
// that is not all ASCII digits, an empty part, a part too large).
std::optional<int> CompareVersionNumbers(const std::string& a, const std::string& b);
