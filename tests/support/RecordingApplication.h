#pragma once
// An application object that keeps the exceptions handed to it and declares them handled.
#include <string>
#include <vector>

#include "framework/Application.h"

namespace testsupport {
class RecordingApplication : public Application {
public:
    RecordingApplication() : Application(1, 0, 0) {}
    bool Event_UnhandledException(RuntimeException& e) override {
        messages.push_back(e.what());
        return true;
    }
    std::vector<std::string> messages;
};
}  // namespace testsupport
