#pragma once
// What assistive technology is told, for tests: the alerts Qt announces (its Alert accessibility
// event) and the descriptions it reports changed, each with the element as it reads then. Only tests
// link this (kestrune_test_input).
#include <vector>

#include "framework/TestSupport.h"

namespace fwtest {

// Records from now on, after forgetting what was recorded before; off after Reset.
void RecordAccessibleEvents(bool on);
const std::vector<AccessibleEvent>& AccessibleEvents();

}  // namespace fwtest
