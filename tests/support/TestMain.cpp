// Shared main of every test program: per-test folders, and the Qt application (offscreen, test mode)
// created only when tests run, not when ctest lists them.
#include <cstdlib>

#include <gtest/gtest.h>

#include "framework/TestSupport.h"

namespace testsupport { void InstallFolderListener(); }

namespace {
class QtEnvironment : public ::testing::Environment {
    void SetUp() override { fwtest::InitTestApplication(); }
};
}  // namespace

int main(int argc, char** argv) {
    // Offscreen, no X server; Qt WebEngine refuses to run as root without this (tests only).
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallFolderListener();
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
    return RUN_ALL_TESTS();
}
