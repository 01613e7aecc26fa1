// The test seams live only in a build that has them. The same small program on the framework, built
// with them and without them (tests/seams/SeamProbe.cpp), started with both variables set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "KestruneProcess.h"
#include "support/TestFolders.h"

namespace {

constexpr int kProbeExitCode = 3;  // the probe's own end: its window closed, or 5 s went by
constexpr int kExitMs = 30000;

std::string logPath(const std::string& name) { return testsupport::TestFolder() + "/" + name + ".log"; }

}  // namespace

TEST(TestSeams, BuiltInTheyAnswerCommandsAndReportTheFirstPaint) {
    {
        e2e::KestruneProcess probe;
        ASSERT_TRUE(probe.start(logPath("control"), "seam_probe_ON"));
        EXPECT_EQ(probe.command("ping"), "pong");
        EXPECT_EQ(probe.command("close Probe"), "ok");
        EXPECT_EQ(probe.waitForExit(kExitMs), kProbeExitCode);
    }
    setenv("KESTRUNE_REPORT_FIRST_PAINT", "1", 1);
    e2e::KestruneProcess probe;
    ASSERT_TRUE(probe.start(logPath("first-paint"), "seam_probe_ON"));
    EXPECT_EQ(probe.waitForExit(kExitMs), 0);
    EXPECT_NE(testsupport::ReadFile(logPath("first-paint")).find("first-paint "), std::string::npos);
}

TEST(TestSeams, BuiltOutBothVariablesAreIgnored) {
    setenv("KESTRUNE_REPORT_FIRST_PAINT", "1", 1);  // KESTRUNE_TEST_CONTROL=1 comes with every start
    e2e::KestruneProcess probe;
    ASSERT_TRUE(probe.start(logPath("probe"), "seam_probe_OFF"));
    // No answer: the probe ends on its own, after its time, not at its first paint.
    EXPECT_EQ(probe.command("ping"), std::nullopt);
    EXPECT_EQ(probe.waitForExit(kExitMs), kProbeExitCode);
    EXPECT_EQ(testsupport::ReadFile(logPath("probe")).find("first-paint"), std::string::npos);
}
