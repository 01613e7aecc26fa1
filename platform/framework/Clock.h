#pragma once
// Inside the platform only: the clock that Date reads, which tests can fix.
#include <optional>

namespace fwinternal {
std::optional<double>& clockOverride();  // seconds since 1970 UTC
}
