#pragma once
// Inside the platform only: the one way a file the program reads to its end is opened.
#include <sys/stat.h>

#include <string>

namespace fwinternal {
struct RegularFile {
    enum Refusal { None, CantOpen, CantStat, NotRegular };
    int fd = -1;  // open for reading, close-on-exec; the caller closes it. -1 when refused.
    Refusal refusal = None;
    int error = 0;  // the failed call's errno; EISDIR for a folder, EINVAL for anything else not regular
    struct stat st {};  // what fstat found
};

// Opens `path` without blocking (a pipe with no writer would hold the open for good) and keeps it only
// when it is a regular file: only a regular file has an end to read to, a pipe or a device may never
// give one.
RegularFile OpenRegularFile(const std::string& path);
}  // namespace fwinternal
