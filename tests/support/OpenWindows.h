#pragma once
// Counting the open windows of one class.
#include <memory>

#include "framework/Window.h"

namespace testsupport {
template <class T>
int CountOpen() {
    int n = 0;
    for (auto& w : OpenWindows())
        if (std::dynamic_pointer_cast<T>(w)) ++n;
    return n;
}
}  // namespace testsupport
