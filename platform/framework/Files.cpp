/*
 * Implements the platform's file access on POSIX. FolderItem wraps a path and answers questions
 * through stat and extended attributes. The folder functions derive application and special
 * folders from the environment, and the text streams read and write through raw descriptors.
 * TextInputStream buffers reads and splits lines on CR, LF or CR LF under an optional byte limit.
 * TextOutputStream either truncates the file in place or, through CreateReplacing, writes a locked
 * temporary file beside it that Close flushes and renames over the target. Failures set the item's
 * last error code and throw IOException carrying the errno.
 */
#include "framework/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "framework/AppFolders.h"
#include "framework/Exceptions.h"
#include "framework/FileReplace.h"
#include "framework/Picture.h"
#include "framework/Recorder.h"
#include "framework/RegularFile.h"
#include "framework/System.h"
#include "framework/Text.h"

#ifndef KESTRUNE_RESOURCE_SUBDIR
// Resolved against the folder above the executable's folder in ApplicationResourcesFolder, e.g.
// /usr/bin/app gives /usr/share/kestrune.
#define KESTRUNE_RESOURCE_SUBDIR "share/kestrune"
#endif

namespace {

// An unset variable and an empty one both yield the fallback.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// HOME first, then the password database entry, then the root folder as a last resort.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; the folders it makes get `mode`.
bool makeFolders(const std::string& path, mode_t mode) {
    // Tries mkdir at each slash and at the end, e.g. "/a/b" tries "/a" then "/a/b". An existing
    // part (EEXIST) is passed over, and the final check catches a part that exists but is not a
    // folder.
    if (isDirectory(path)) return true;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return isDirectory(path);
}

// No slash is added after an empty folder or one ending in a slash, e.g. ("/", "x") gives "/x".
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Trailing slashes are dropped first: "/a/b/" gives "/a", "/a" gives "/", and a bare name gives
// ".".
std::string parentPath(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string errorText(int err) { return std::strerror(err); }

// Stores the errno on the item before throwing, so a caller that catches can still read it from
// the item.
[[noreturn]] void raiseIO(const FolderItem& item, int err) {
    item.SetLastErrorCode(err);
    throw IOException(errorText(err), err);
}

// At most 256 bytes are read; a missing attribute, a longer value or any other error all give an
// empty string.
std::string getAttribute(const std::string& path, const char* name) {
    char buf[256];
    ssize_t n = getxattr(path.c_str(), name, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Does nothing for a path that doesn't exist; an empty value removes the attribute instead of
// storing an empty one.
void setAttribute(const std::string& path, const char* name, const std::string& value) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    // The file system may refuse extended attributes; the codes are only a courtesy then.
    if (value.empty())
        removexattr(path.c_str(), name);
    else
        setxattr(path.c_str(), name, value.data(), value.size(), 0);
}

const char kTempInfix[] = ".tmp-";
// The width of the %08x suffix that CreateTempBeside prints.
constexpr size_t kTempSuffixBytes = 8;

// The prefix followed by eight hex digits: the name CreateReplacing gives its temporary file.
bool isTempFileOf(const std::string& entry, const std::string& prefix) {
    // The length check comes first, so find_first_not_of only inspects the suffix; only lowercase
    // hex matches, as %08x writes it.
    if (entry.size() != prefix.size() + kTempSuffixBytes || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    return entry.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// A run killed between creating and renaming its temporary file left it behind, with whatever it held.
// Only the temporary names of this one file are ours to judge; one whose writer still holds its lock
// (another download of the same file, here or in another run) is in use.
void removeStaleTempFiles(const std::string& folder, const std::string& prefix) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (!isTempFileOf(entry->d_name, prefix)) continue;
        const std::string path = joinPath(folder, entry->d_name);
        // O_NOFOLLOW makes a symbolic link under a temporary's name fail to open, so it is left
        // alone; O_NONBLOCK keeps a FIFO from blocking the open.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        // A lock taken without waiting means no writer holds the file; a held lock makes flock
        // fail, and the file stays.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
        ::close(fd);
    }
    closedir(dir);
}

// "." + the file's name + ".tmp-": what its temporary files' names start with. A long name is cut
// (at a character's start) so that the whole temporary name still fits the folder's limit.
std::string tempNamePrefix(const std::string& name) {
    // NAME_MAX less the leading dot, the five bytes of ".tmp-" and eight hex digits; with NAME_MAX
    // 255 that leaves 241 bytes for the name.
    const size_t room = NAME_MAX - 1 - (sizeof kTempInfix - 1) - kTempSuffixBytes;
    size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return "." + name.substr(0, keep) + kTempInfix;
}

}  // namespace

bool fwinternal::WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        if (testMode()) {
            auto& failing = recorder().failingWrite;
            // The countdown counts single write attempts across calls; the attempt that takes it
            // from 1 to 0 fails with the preset error, and 0 means no failure is armed.
            if (failing.countdown > 0 && --failing.countdown == 0) {
                errno = failing.error;
                return false;
            }
        }
        // A short write advances data, and the loop writes the rest.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int fwinternal::FollowLinks(const std::string& path, std::string& finalPath) {
    finalPath = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that isn't a link, or doesn't exist yet, ends the walk: that is where writing
        // would land.
        if (lstat(finalPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string target(PATH_MAX, '\0');
        ssize_t n = readlink(finalPath.c_str(), target.data(), target.size());
        if (n <= 0) return n < 0 ? errno : ENOENT;
        // A result that fills the whole buffer may be truncated, so it is refused.
        if (n == PATH_MAX) return ENAMETOOLONG;
        target.resize(static_cast<size_t>(n));
        // A relative target is resolved against the folder holding the link, e.g. /d/x pointing to
        // ../y gives /d/../y.
        finalPath = target.front() == '/' ? target : joinPath(parentPath(finalPath), target);
    }
    // Reached after 40 links, whether or not they form a cycle.
    return ELOOP;
}

int fwinternal::CreateTempBeside(const std::string& path, unsigned mode, std::string& tempPath) {
    const std::string folder = parentPath(path);
    // Name drops trailing slashes, so the prefix is built from the last path component.
    const std::string name = tempNamePrefix(FolderItem(path).Name());
    removeStaleTempFiles(folder, name);
    const std::string prefix = joinPath(folder, name);
    std::random_device device;
    // O_EXCL turns a name collision into EEXIST, which draws a new random suffix; after 100 tries,
    // or on any other error, errno is left from the last open.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        // Zero-padded lowercase hex, matching what isTempFileOf accepts.
        std::snprintf(suffix, sizeof suffix, "%08x", device());
        tempPath = prefix + suffix;
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            // Tells a later sweep that the file is being written. Where the file system takes no
            // locks, the sweep can't take one either and removes nothing.
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    tempPath.clear();  // nothing of ours to remove
    return -1;
}

int fwinternal::RenameIntoPlace(const std::string& tempPath, const std::string& path) {
    // The temporary sits in the same folder as path, so rename replaces the name in one step; a
    // failed rename is the only error returned.
    if (::rename(tempPath.c_str(), path.c_str()) != 0) return errno;
    // Make the rename itself durable. The file is in place either way; a folder that could not be
    // flushed may lose the rename to a power cut, which the log tells.
    const std::string folder = parentPath(path);
    int err = 0;
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        err = errno;
    } else {
        // In test mode a preset folderSyncError is taken (and reset to 0) and reported as the
        // flush's failure instead of calling fsync.
        const int failing = testMode() ? std::exchange(recorder().folderSyncError, 0) : 0;
        if (failing != 0)
            err = failing;
        else if (fsync(dirFd) != 0)
            err = errno;
        ::close(dirFd);
    }
    if (err != 0) System::DebugLog("The folder " + folder + " could not be flushed: " + errorText(err));
    // Always 0 once the rename succeeded: a failed flush is only logged, since the new content is
    // already under the name.
    return 0;
}

fwinternal::RegularFile fwinternal::OpenRegularFile(const std::string& path) {
    RegularFile file;
    // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.refusal = RegularFile::CantOpen;
        file.error = errno;
    } else if (::fstat(fd, &file.st) != 0) {
        file.refusal = RegularFile::CantStat;
        file.error = errno;
    } else if (!S_ISREG(file.st.st_mode)) {
        file.refusal = RegularFile::NotRegular;
        // A folder reports EISDIR; any other non-regular kind reports EINVAL.
        file.error = S_ISDIR(file.st.st_mode) ? EISDIR : EINVAL;
    } else {
        file.fd = fd;
        return file;
    }
    // Only refusals get here; the descriptor is closed and never stored in the result.
    if (fd >= 0) ::close(fd);
    return file;
}

// ---------------------------------------------------------------------------------------------- FolderItem

FolderItem::FolderItem(std::string absolutePath) : path_(std::move(absolutePath)) {}

// Trailing slashes are ignored, e.g. "/a/b/" gives "b".
std::string FolderItem::Name() const {
    std::string p = path_;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool FolderItem::Exists() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0;
}

bool FolderItem::Directory() const { return isDirectory(path_); }

// Gives 0 both for an empty file and for one that can't be examined.
uint64_t FolderItem::Length() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::shared_ptr<FolderItem> FolderItem::Child(const std::string& name) const {
    return std::make_shared<FolderItem>(joinPath(path_, name));
}

// Only "/" and an empty path have no parent; a bare relative name's parent is ".".
std::shared_ptr<FolderItem> FolderItem::Parent() const {
    if (path_ == "/" || path_.empty()) return nullptr;
    return std::make_shared<FolderItem>(parentPath(path_));
}

// Folders and missing files give nil without calling Picture::Open.
std::shared_ptr<Picture> FolderItem::OpenAsPicture() const {
    if (!Exists() || Directory()) return nullptr;
    return Picture::Open(path_);
}

// The codes are kept in user.* extended attributes and read back as empty where the file system
// has none.
std::string FolderItem::MacType() const { return getAttribute(path_, "user.mac.type"); }
void FolderItem::SetMacType(const std::string& code) { setAttribute(path_, "user.mac.type", code); }
std::string FolderItem::MacCreator() const { return getAttribute(path_, "user.mac.creator"); }
void FolderItem::SetMacCreator(const std::string& code) { setAttribute(path_, "user.mac.creator", code); }

// ------------------------------------------------------------------------------------------------- Folders

std::string fwinternal::appFolderPath(const char* xdgVariable, const char* underHome) {
    // The XDG variable when set and nonempty, else the folder under home, with "Kestrune" appended
    // either way, e.g. XDG_DATA_HOME unset and HOME=/home/u gives /home/u/.local/share/Kestrune.
    return joinPath(envOr(xdgVariable, joinPath(homeFolder(), underHome)), "Kestrune");
}

std::shared_ptr<FolderItem> DataFolder() {
    // Read the environment every time: the folder must follow XDG_DATA_HOME as it is now.
    std::string folder = fwinternal::appFolderPath("XDG_DATA_HOME", ".local/share");
    // Folders it creates are owner-only; nil when any part can't be made.
    if (!makeFolders(folder, 0700)) return nullptr;
    return std::make_shared<FolderItem>(folder);
}

// An absolute name is used as is, a bare file name goes into DataFolder, and a relative path with
// a slash is taken from the current folder; pathMode is ignored.
std::shared_ptr<FolderItem> GetFolderItem(const std::string& name, int /*pathMode*/) {
    if (name.empty()) return nullptr;
    if (name.front() == '/') return std::make_shared<FolderItem>(name);
    if (name.find('/') == std::string::npos) {
        auto folder = DataFolder();
        return folder ? folder->Child(name) : nullptr;
    }
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return nullptr;
    std::string path = joinPath(cwd, name);
    std::free(cwd);
    return std::make_shared<FolderItem>(path);
}

std::shared_ptr<FolderItem> ApplicationResourcesFolder() {
    char buf[4096];
    // /proc/self/exe names the running executable; the folder above its folder, plus
    // KESTRUNE_RESOURCE_SUBDIR, is returned only if that folder exists.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return nullptr;
    std::string exe(buf, static_cast<size_t>(n));
    std::string folder = joinPath(parentPath(parentPath(exe)), KESTRUNE_RESOURCE_SUBDIR);
    if (!isDirectory(folder)) return nullptr;
    return std::make_shared<FolderItem>(folder);
}

namespace SpecialFolder {
// XDG_DESKTOP_DIR when set, without checking it; otherwise ~/Desktop if it is a folder, else the
// home folder itself.
std::shared_ptr<FolderItem> Desktop() {
    std::string desktop = envOr("XDG_DESKTOP_DIR", "");
    if (!desktop.empty()) return std::make_shared<FolderItem>(desktop);
    std::string home = homeFolder();
    std::string candidate = joinPath(home, "Desktop");
    return std::make_shared<FolderItem>(isDirectory(candidate) ? candidate : home);
}
}  // namespace SpecialFolder

// -------------------------------------------------------------------------------------------- TextInputStream

struct TextInputStream::Impl {
    int fd = -1;
    std::shared_ptr<FolderItem> file;
    std::string buffer;
    // Start of the unread bytes in buffer; bytes before it are consumed and dropped on the next
    // fill.
    size_t pos = 0;
    // Sticky: once set, fill returns false without reading.
    bool atEnd = false;
    uint64_t unread = UINT64_MAX;  // bytes the read limit still allows

    // Reads more bytes into the buffer; false at the end of the file.
    bool fill() {
        if (atEnd || fd < 0) return false;
        // Dropping consumed bytes shifts every position in buffer by the old pos, so ReadLine
        // keeps its offsets relative to pos.
        if (pos > 0) {
            buffer.erase(0, pos);
            pos = 0;
        }
        if (unread == 0) {
            atEnd = true;
            return false;
        }
        char chunk[65536];
        // Never asks for more than the limit leaves, e.g. with 10 bytes allowed a read asks for
        // 10, not 65536.
        const size_t want = unread < sizeof chunk ? static_cast<size_t>(unread) : sizeof chunk;
        for (;;) {
            ssize_t n = ::read(fd, chunk, want);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int err = errno;
                // Set before throwing, so later calls report end of file instead of retrying the
                // read.
                atEnd = true;
                raiseIO(*file, err);
            }
            if (n == 0) {
                atEnd = true;
                return false;
            }
            buffer.append(chunk, static_cast<size_t>(n));
            unread -= static_cast<uint64_t>(n);
            return true;
        }
    }
};

std::shared_ptr<TextInputStream> TextInputStream::Open(const std::shared_ptr<FolderItem>& file) {
    if (!file) throw NilObjectException("The file is nil");
    // OpenRegularFile refuses folders, FIFOs and devices, so a stream only reads regular files.
    const fwinternal::RegularFile opened = fwinternal::OpenRegularFile(file->NativePath());
    if (opened.fd < 0) raiseIO(*file, opened.error);
    // A successful open clears any earlier error code on the item.
    file->SetLastErrorCode(0);
    std::shared_ptr<TextInputStream> stream(new TextInputStream);
    stream->d = std::make_unique<Impl>();
    stream->d->fd = opened.fd;
    stream->d->file = file;
    return stream;
}

TextInputStream::~TextInputStream() { Close(); }

// Returns the text up to the next CR, LF or CR LF, without the break. At end of file it returns
// what remains, or an empty string when nothing does, so EOF_ tells an empty last line from the
// end.
std::string TextInputStream::ReadLine() {
    if (!d) return "";
    size_t searchFrom = d->pos;
    for (;;) {
        // searchFrom skips bytes already searched on an earlier pass.
        size_t eol = d->buffer.find_first_of("\r\n", searchFrom);
        if (eol != std::string::npos) {
            if (d->buffer[eol] == '\r' && eol + 1 == d->buffer.size()) {
                // A CR at the end of the buffer: the next byte decides whether it is CR LF.
                size_t offset = eol - d->pos;
                if (d->fill()) {
                    searchFrom = d->pos + offset;
                    continue;
                }
                // No more bytes: the CR ends the line on its own.
                eol = d->pos + offset;
            }
            std::string line = d->buffer.substr(d->pos, eol - d->pos);
            size_t next = eol + 1;
            if (d->buffer[eol] == '\r' && next < d->buffer.size() && d->buffer[next] == '\n') ++next;
            d->pos = next;
            return line;
        }
        size_t scanned = d->buffer.size() - d->pos;
        // No break and no more bytes: the rest is the last line.
        if (!d->fill()) {
            std::string line = d->buffer.substr(d->pos);
            d->pos = d->buffer.size();
            return line;
        }
        // Only bytes that fill just appended need searching.
        searchFrom = d->pos + scanned;
    }
}

// Reads until fill stops, bounded by the read limit, and returns everything unread, including
// bytes a ReadLine had already buffered.
std::string TextInputStream::ReadAll() {
    if (!d) return "";
    while (d->fill()) {
    }
    std::string rest = d->buffer.substr(d->pos);
    d->pos = d->buffer.size();
    return rest;
}

bool TextInputStream::EOF_() const {
    if (!d) return true;
    if (d->pos < d->buffer.size()) return false;
    // May read from the file to answer: true only when nothing is buffered and fill gets no more.
    return !d->fill();
}

void TextInputStream::SetReadLimit(uint64_t bytes) {
    if (!d) return;
    // What the buffer holds already counts against the limit.
    const uint64_t buffered = d->buffer.size() - d->pos;
    // E.g. 100 unread bytes buffered and a limit of 30 cut the buffer to 30 and allow no further
    // reads; a limit of 500 allows 400 more.
    if (bytes < buffered) d->buffer.resize(d->pos + static_cast<size_t>(bytes));
    d->unread = bytes < buffered ? 0 : bytes - buffered;
}

void TextInputStream::Close() {
    // A second call does nothing; bytes already buffered stay readable, since only the descriptor
    // is closed.
    if (d && d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
        d->atEnd = true;
    }
}

// ------------------------------------------------------------------------------------------- TextOutputStream

struct TextOutputStream::Impl {
    int fd = -1;
    std::shared_ptr<FolderItem> file;
    std::string tempPath;  // CreateReplacing only, until the rename

    // Clears the item's error code and gives the new stream the descriptor and any temporary path,
    // which discard or Close later release.
    static std::shared_ptr<TextOutputStream> stream(int fd, const std::shared_ptr<FolderItem>& file,
                                                    std::string tempPath = std::string()) {
        file->SetLastErrorCode(0);
        std::shared_ptr<TextOutputStream> stream(new TextOutputStream);
        stream->d = std::make_unique<Impl>();
        stream->d->fd = fd;
        stream->d->file = file;
        stream->d->tempPath = std::move(tempPath);
        return stream;
    }

    // Closes without a word and removes a temporary file.
    void discard() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        // Unlinking the temporary leaves the target as it was.
        if (!tempPath.empty()) ::unlink(tempPath.c_str());
        tempPath.clear();
    }
};

// Truncates the file in place, so a failure midway leaves it partly written; 0666 less the umask
// applies only when the file is new.
std::shared_ptr<TextOutputStream> TextOutputStream::Create(const std::shared_ptr<FolderItem>& file) {
    if (!file) throw NilObjectException("The file is nil");
    int fd = ::open(file->NativePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) raiseIO(*file, errno);
    return Impl::stream(fd, file);
}

std::shared_ptr<TextOutputStream> TextOutputStream::CreateReplacing(const std::shared_ptr<FolderItem>& file,
                                                                    unsigned permissions) {
    if (!file) throw NilObjectException("The file is nil");
    // A folder target is refused before any temporary file is made.
    if (isDirectory(file->NativePath())) raiseIO(*file, EISDIR);
    std::string tempPath;
    // Created owner-only until fchmod sets the requested mode.
    int fd = fwinternal::CreateTempBeside(file->NativePath(), 0600, tempPath);
    if (fd < 0) raiseIO(*file, errno);
    // fchmod, not the open mode: the umask must not widen or narrow the requested mode.
    if (fchmod(fd, static_cast<mode_t>(permissions & 07777)) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
        raiseIO(*file, err);
    }
    return Impl::stream(fd, file, tempPath);
}

TextOutputStream::~TextOutputStream() {
    // A replacing stream destroyed without Close removes its temporary, leaving the target
    // untouched; a plain stream is just closed.
    if (d) d->discard();
}

void TextOutputStream::Write(const std::string& text) {
    // Throws after Close, and after a Close that failed.
    if (!d || d->fd < 0) throw IOException("The stream is closed", EBADF);
    if (!fwinternal::WriteAll(d->fd, text.data(), text.size())) raiseIO(*d->file, errno);
}

void TextOutputStream::WriteLine(const std::string& text) { Write(text + EndOfLine); }

void TextOutputStream::Close() {
    if (!d || d->fd < 0) return;
    int fd = d->fd;
    if (d->tempPath.empty()) {
        d->fd = -1;
        // fd is cleared before close, so a thrown error leaves no descriptor to close twice; EINTR
        // from close is not counted as failure.
        if (::close(fd) != 0 && errno != EINTR) raiseIO(*d->file, errno);
        return;
    }
    int err = 0;
    // The data is flushed before the rename, so the name never points at content that exists only
    // in cache.
    if (fsync(fd) != 0) err = errno;
    d->fd = -1;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    // The rename happens only when the flush and the close succeeded; otherwise the target keeps
    // its old content.
    if (err == 0) err = fwinternal::RenameIntoPlace(d->tempPath, d->file->NativePath());
    if (err != 0) {
        // On failure the temporary is removed before the error is thrown, with the item's code
        // set.
        d->discard();
        raiseIO(*d->file, err);
    }
    // Cleared so the destructor's discard doesn't unlink a path that now names the target.
    d->tempPath.clear();
}
