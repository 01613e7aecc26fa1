// The download benchmark's server: the stand-in on 127.0.0.1 in a process of its own, streaming the
// update file (never holding it) with its length announced.
// Writes "<update page url> <file url>" once it listens; then each line on standard input is the
// file's size in bytes for the downloads that follow, answered with "ok". Ends when its input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "standin/Standin.h"

int main() {
    standin::Server server;
    server.setMode(standin::Mode::Oversized, "/downloads/");
    const standin::Config initial = server.config();
    std::printf("%s/autoupdate/%s.html %s\n", server.baseUrl().c_str(), initial.updateKey.c_str(),
                server.downloadUrl().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        standin::Config config = server.config();
        config.oversizedBytes = std::strtoull(line.c_str(), nullptr, 10);
        server.setConfig(config);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    return 0;
}
