#pragma once
// Inside the platform only: the line-command seam that end-to-end tests drive the real program with.
class QObject;

namespace fwinternal {
// With KESTRUNE_TEST_CONTROL=1 in the environment: turns test mode on, prints every dialog shown and
// answers commands read from standard input. Otherwise, and always in a build without the test seams
// (KESTRUNE_TEST_SEAMS off), does nothing. Needs the Qt application.
void StartTestControl();
// Once the test control runs: prints "destroyed\t<what>" when `object` (may be nil) is destroyed; the
// control reports the Qt application's end itself. Otherwise does nothing.
void ReportDestruction(QObject* object, const char* what);
// With KESTRUNE_TEST_HIDE_SHARE_CONTEXT_SETTER=1 in the environment: true, and the web view acts as
// under a Qt GUI without its setter of the global GL share context. Always false in a build without
// the test seams.
bool ShareContextSetterHidden();
}  // namespace fwinternal
