#pragma once
// The real kestrune binary as a child process, driven through its test-control seam: commands go to
// its standard input, answers and dialog reports come back on its standard output.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

class KestruneProcess {
public:
    KestruneProcess() = default;
    ~KestruneProcess();  // kills the child (and what it started) if it still runs
    KestruneProcess(const KestruneProcess&) = delete;
    KestruneProcess& operator=(const KestruneProcess&) = delete;

    // Starts <build>/bin/<program> offscreen with the seam on and this test's own XDG folders and HOME.
    // Standard error goes to logPath.
    bool start(const std::string& logPath, const std::string& program = "kestrune");
    pid_t pid() const { return pid_; }

    // Sends one command and returns its answer, or nullopt when none came in time or the child ended.
    std::optional<std::string> command(const std::string& line, int timeoutMs = 30000);
    // The titles of the open windows, front to back (empty when the child does not answer).
    std::vector<std::string> windows();
    bool hasWindow(const std::string& title);
    // A label's text; nullopt when there is no such window or label.
    std::optional<std::string> label(const std::string& windowTitle, const std::string& control);

    // Dialog reports seen so far ("dialog\t..." and "file-dialog\t..." lines), in order.
    const std::vector<std::string>& dialogs() const { return dialogs_; }
    // What the child reported destroyed ("web profile", "application"), in order.
    const std::vector<std::string>& destroyed() const { return destroyed_; }
    // Reads what the child wrote without sending anything (picks up the reports).
    void drain(int timeoutMs);

    // Sends the child a signal (SIGTERM, say); false when it is gone.
    bool sendSignal(int signal) const;
    // The exit code once the child has exited normally; nullopt on time-out or a signal.
    std::optional<int> waitForExit(int timeoutMs);
    // The files the child has mapped (/proc/<pid>/maps); "" once it is gone.
    std::string mappedFiles() const;

private:
    std::optional<std::string> readLine(int timeoutMs);
    void keepReport(const std::string& line);
    void kill();

    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    std::string buffer_;
    bool eof_ = false;
    bool reaped_ = false;
    std::vector<std::string> dialogs_;
    std::vector<std::string> destroyed_;
};

}  // namespace e2e
