#pragma once
// Start-up measurement for the benchmarks: with KESTRUNE_REPORT_FIRST_PAINT=1 in the environment, the
// first paint of the first top-level window prints "first-paint <ms since process start> peak-rss-kib <n>"
// (n: the peak resident set so far) to standard error and ends the event loop (exit code 0).
// Without the variable, or in a build without the test seams (KESTRUNE_TEST_SEAMS off), nothing is
// installed. Needs the Qt application object; the reference windows of bench/ use the same code.
void InstallFirstPaintReport();
