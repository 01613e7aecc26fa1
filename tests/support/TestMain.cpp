// Shared main of every test program: per-test folders, and the Qt application (offscreen, test mode)
// created only when tests run, not when ctest lists them.
#include <gtest/gtest.h>

#include "framework/TestSupport.h"

namespace testsupport { void InstallFolderListener(); }

namespace {
class QtEnvironment : public ::testing::Environment {
    void SetUp() override { fwtest::InitTestApplication(); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallFolderListener();
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
    return RUN_ALL_TESTS();
}
