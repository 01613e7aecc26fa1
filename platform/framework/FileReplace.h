#pragma once
// Inside the platform only: a file written beside its final name and renamed over it when complete, so
// the name holds the old file or the whole new one, never a part.
#include <cstddef>
#include <string>

namespace fwinternal {
// A new, empty file beside `path`, named "." + its name (cut when long) + ".tmp-" + eight hex digits
// and created exclusively with `mode` (less the umask). Its descriptor, or -1 with errno set
// (and tempPath empty). The descriptor holds a lock on the file until it is closed; `path`'s earlier
// temporary files that nobody holds so (a killed run's) are removed first.
int CreateTempBeside(const std::string& path, unsigned mode, std::string& tempPath);
// Renames tempPath over path and makes the rename durable (a failure of that is logged); 0, or the
// errno of the failed rename.
int RenameIntoPlace(const std::string& tempPath, const std::string& path);
// Where writing to `path` lands: `path` itself, or the file its symbolic link (chain) points to, which
// need not exist. 0, or the errno of a link that can't be followed (ELOOP for a loop).
int FollowLinks(const std::string& path, std::string& finalPath);
// write() until all is written, again after EINTR; false with errno set. A test may make one of
// these writes fail (fwtest::FailWrite).
bool WriteAll(int fd, const char* data, size_t size);
}  // namespace fwinternal
