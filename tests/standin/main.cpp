// kestrune-standin [--port N] [--auto-approve] [--write-settings <path>]
// Serves the stand-in services until SIGTERM/SIGINT, or until its standard input (a pipe or terminal)
// closes, so that a parent script can stop it by closing the pipe.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "standin/Standin.h"

namespace {

int usage() {
    std::cerr << "usage: kestrune-standin [--port N] [--auto-approve] [--write-settings <path>]\n";
    return 2;
}

bool writeSettings(const std::string& path, const standin::Server& server) {
    std::error_code ec;
    std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(path, std::ios::trunc);
    if (!out) return false;
    const standin::Config config = server.config();
    const std::string host = server.hostPort();
    out << "[OAuth]\n"
        << "ConsumerKey=" << config.consumerKey << "\n"
        << "ConsumerSecret=" << config.consumerSecret << "\n"
        << "TwitPicApiKey=" << config.twitPicKey << "\n"
        << "[Hosts]\n"
        << "TwitterWeb=" << host << "\n"
        << "TwitterApi=" << host << "\n"
        << "TwitPicApi=" << host << "\n"
        << "Updates=" << host << "\n";
    return static_cast<bool>(out.flush());
}

// Only a pipe or a terminal is watched: a background job's /dev/null would end the server at once.
bool stdinIsWatched() {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(STDIN_FILENO);
}

}  // namespace

int main(int argc, char** argv) {
    standin::Config config;
    bool autoApprove = false;
    std::string settingsPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            config.port = std::atoi(argv[++i]);
        } else if (arg == "--auto-approve") {
            autoApprove = true;
        } else if (arg == "--write-settings" && i + 1 < argc) {
            settingsPath = argv[++i];
        } else {
            return usage();
        }
    }

    // Block the stop signals before the server's threads exist, so they all inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);

    try {
        standin::Server server(config);
        server.setAutoApprove(autoApprove);
        if (!settingsPath.empty() && !writeSettings(settingsPath, server)) {
            std::cerr << "kestrune-standin: cannot write " << settingsPath << "\n";
            return 1;
        }
        std::cout << "standin listening on " << server.hostPort() << std::endl;

        const bool watchStdin = stdinIsWatched();
        size_t logged = 0;
        for (;;) {
            pollfd fds[2] = {{signalFd, POLLIN, 0}, {watchStdin ? STDIN_FILENO : -1, POLLIN, 0}};
            int n = poll(fds, 2, 200);
            // Each request on one line, for whoever watches the demo.
            auto requests = server.requests();
            for (; logged < requests.size(); ++logged) {
                const auto& r = requests[logged];
                if (r.status == 0) break;  // still being answered
                std::cerr << "standin: " << r.method << " " << r.path << " -> " << r.status << " (" << r.verdict
                          << ")\n";
            }
            if (n <= 0) continue;
            if (fds[0].revents & POLLIN) break;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[512];
                if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "kestrune-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
