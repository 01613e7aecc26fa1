/*
 * Runs a program from the build's bin folder as a child process and talks to it line by line.
 * start forks and execs it with a prepared environment and two pipes; command writes a line to its
 * standard input, and readLine gathers its standard output in buffer_ until a whole line has
 * arrived. Lines starting with dialog, file-dialog or destroyed tags are reports, not answers, so
 * command and drain set them aside in dialogs_ and destroyed_ while they wait for replies.
 * waitForExit reaps the child and drains its last output, and kill, called from the destructor,
 * ends the child's whole process group. eof_ and reaped_ record that the output has ended and that
 * the child was collected, so later calls do not wait on either again.
 */
#include "KestruneProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "framework/TestControlText.h"
#include "framework/TestSupport.h"
#include "support/TestFolders.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero so a passed deadline makes poll return at once; a negative value would make poll
// wait forever. A deadline 250 ms ahead gives 250, and one 10 ms past gives 0.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// keepReport strips exactly this many characters, so the stored text begins right after the tab.
const std::string kDestroyed = "destroyed\t";

// rfind(prefix, 0) matches only at position 0, so the lines are told apart by their prefix alone;
// every other line counts as an answer to a command.
bool isReport(const std::string& line) {
    return line.rfind("dialog\t", 0) == 0 || line.rfind("file-dialog\t", 0) == 0 || line.rfind(kDestroyed, 0) == 0;
}

// getline drops a trailing empty field: "ok\ta\t" gives {"ok","a"}, while "ok\t\ta" keeps the
// empty middle field.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, separator)) out.push_back(field);
    return out;
}

}  // namespace

// kill reaps the child before the pipe ends are closed; each descriptor is closed only if start
// opened it.
KestruneProcess::~KestruneProcess() {
    kill();
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
}

bool KestruneProcess::start(const std::string& logPath, const std::string& program) {
    // A child that died must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    const std::string folder = testsupport::TestFolder();
    std::map<std::string, std::string> env;
    // Copying the inherited environment into a map lets the settings below replace an inherited
    // value of the same name instead of adding a duplicate; entries without '=' are dropped.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu";
    env["KESTRUNE_TEST_CONTROL"] = "1";
    // Data, config and home all point into this test's folder, so runs do not share settings or
    // files.
    env["XDG_DATA_HOME"] = folder + "/data";
    env["XDG_CONFIG_HOME"] = folder + "/config";
    env["HOME"] = folder + "/home";
    // envp holds pointers into entries, so entries must outlive it; both are built before fork,
    // leaving the child nothing to allocate.
    std::vector<std::string> entries;
    for (auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string binary = testsupport::BuildDir() + "/bin/" + program;
    std::vector<char*> argv = {binary.data(), nullptr};

    int in[2], out[2];
    // O_CLOEXEC on all four ends means that after execve the child keeps only the dup2 copies,
    // which lose the flag. Processes started by other threads of the test do not inherit these
    // ends.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    // If open fails, log stays -1 and the child keeps the test's own standard error.
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Taken before fork so the child can notice that its parent died before prctl took effect.
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on: the test process has threads.
        setpgid(0, 0);  // its own group, so the web engine's helpers go with it
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died between fork and prctl would never send the death signal, so the
        // child leaves at once.
        if (getppid() != parent) _exit(127);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (log >= 0) dup2(log, STDERR_FILENO);
        execve(binary.c_str(), argv.data(), envp.data());
        // Reached only when execve failed; waitForExit then reports 127.
        _exit(127);
    }
    // The parent drops the child's ends. Without closing out[1], readLine would never see end of
    // file after the child exits.
    close(in[0]);
    close(out[1]);
    if (log >= 0) close(log);
    // The child's pipe ends are already closed above, so only the parent's ends remain to release.
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    setpgid(pid, pid);  // also from this side, so the group exists before any kill
    pid_ = pid;
    toChild_ = in[1];
    fromChild_ = out[0];
    return true;
}

// Hands out buffered lines first, without their newline. Otherwise it polls and reads up to 4096
// bytes at a time until a newline arrives, the deadline passes or the pipe ends. A partial line
// left at end of file is never returned.
std::optional<std::string> KestruneProcess::readLine(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (eof_ || fromChild_ < 0) return std::nullopt;
        pollfd fd{fromChild_, POLLIN, 0};
        int ready = poll(&fd, 1, remainingMs(deadline));
        // An interrupted poll is retried with the time then remaining.
        if (ready < 0 && errno == EINTR) continue;
        // Both a time-out and a poll error return nullopt without setting eof_, so a later call
        // may still read.
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t n = read(fromChild_, chunk, sizeof chunk);
        // Zero bytes (the child closed its output) or a read error mark the end. continue then
        // finds no newline and returns nullopt, as does every later call.
        if (n <= 0) {
            eof_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// "destroyed\tapplication" is kept as "application"; dialog and file-dialog lines are kept whole.
void KestruneProcess::keepReport(const std::string& line) {
    if (line.rfind(kDestroyed, 0) == 0)
        destroyed_.push_back(line.substr(kDestroyed.size()));
    else
        dialogs_.push_back(line);
}

// One deadline covers the whole loop, and lines that are not reports are dropped. drain(0) still
// takes buffered lines and whatever poll finds ready at once.
void KestruneProcess::drain(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (auto line = readLine(remainingMs(deadline))) {
        if (isReport(*line)) keepReport(*line);
    }
}

std::optional<std::string> KestruneProcess::command(const std::string& line, int timeoutMs) {
    // Once output has ended no answer can come, so nothing is written.
    if (toChild_ < 0 || eof_) return std::nullopt;
    std::string out = line + "\n";
    // The line goes out in one write; a short write or an error (EPIPE, since SIGPIPE is ignored)
    // gives nullopt.
    if (write(toChild_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reports that arrive before the answer are stored, and the first other line is returned as
    // the answer.
    while (auto answer = readLine(remainingMs(deadline))) {
        if (isReport(*answer)) {
            keepReport(*answer);
            continue;
        }
        return answer;
    }
    return std::nullopt;
}

std::vector<std::string> KestruneProcess::windows() {
    auto answer = command("windows");
    if (!answer || answer->rfind("ok", 0) != 0) return {};
    // "ok\tMain\tPrefs" gives {"Main","Prefs"} once the leading "ok" field is erased.
    auto fields = split(*answer, '\t');
    fields.erase(fields.begin());
    return fields;
}

bool KestruneProcess::hasWindow(const std::string& title) {
    for (auto& w : windows())
        if (w == testcontrol::Escape(title)) return true;
    return false;
}

std::optional<std::string> KestruneProcess::label(const std::string& windowTitle, const std::string& control) {
    auto answer = command("label " + windowTitle + "|" + control);
    if (!answer || answer->rfind("ok\t", 0) != 0) return std::nullopt;
    // Everything after "ok\t" is returned unchanged.
    return answer->substr(3);
}

bool KestruneProcess::sendSignal(int signal) const { return pid_ > 0 && !reaped_ && ::kill(pid_, signal) == 0; }

// Calls waitpid with WNOHANG every 20 ms inside fwtest::WaitUntil until the child is reaped or
// timeoutMs passes. A death by signal gives nullopt.
std::optional<int> KestruneProcess::waitForExit(int timeoutMs) {
    if (pid_ < 0) return std::nullopt;
    int status = 0;
    bool exited = fwtest::WaitUntil(
        [&] {
            if (reaped_) return true;
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) reaped_ = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return reaped_;
        },
        timeoutMs);
    if (!exited || !WIFEXITED(status)) return std::nullopt;
    // Reports written just before the exit may still be in the pipe; draining now makes dialogs()
    // and destroyed() complete.
    drain(0);
    return WEXITSTATUS(status);
}

std::string KestruneProcess::mappedFiles() const {
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    std::ostringstream text;
    // Once the child is gone the file cannot be opened, nothing is copied, and the result is "".
    text << maps.rdbuf();
    return text.str();
}

// SIGKILL goes to the group -pid_; the blocking waitpid then collects the child itself, but not
// the helpers in its group.
void KestruneProcess::kill() {
    if (pid_ < 0) return;
    // The whole group: Qt WebEngine starts helper processes of its own.
    ::kill(-pid_, SIGKILL);
    if (!reaped_) {
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
}

}  // namespace e2e
