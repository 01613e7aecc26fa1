#pragma once
// Files, folders and text streams.
#include <cstdint>
#include <memory>
#include <string>

class Picture;

class FolderItem {
public:
    explicit FolderItem(std::string absolutePath);
    const std::string& NativePath() const { return path_; }
    std::string Name() const;
    bool Exists() const;
    bool Directory() const;
    // The size in bytes; 0 for a missing file.
    uint64_t Length() const;
    // The child of this folder with the given name (it may not exist).
    std::shared_ptr<FolderItem> Child(const std::string& name) const;
    std::shared_ptr<FolderItem> Parent() const;
    // The picture in the file, or nil when the file is missing or holds no picture.
    std::shared_ptr<Picture> OpenAsPicture() const;
    // errno of the last failed operation on this item (0 = none).
    int LastErrorCode() const { return lastError_; }
    void SetLastErrorCode(int code) const { lastError_ = code; }
    // Mac OS type and creator codes; kept as extended attributes (user.mac.type / user.mac.creator)
    // where the file system allows it. Setting them on a missing file does nothing.
    std::string MacType() const;
    void SetMacType(const std::string& code);
    std::string MacCreator() const;
    void SetMacCreator(const std::string& code);

private:
    std::string path_;
    mutable int lastError_ = 0;
};

// A file reference for a name. Path mode 0 with a bare name (no "/") resolves to the data folder
// ${XDG_DATA_HOME:-$HOME/.local/share}/Kestrune/, created (mode 0700) on first use; an absolute
// path is taken as it is, a relative one with folders starts at the working folder. Gives nil when no reference can be made (data folder can't be created).
std::shared_ptr<FolderItem> GetFolderItem(const std::string& name, int pathMode = 0);

// The data folder that bare names resolve to (created on first use).
std::shared_ptr<FolderItem> DataFolder();

// The application's resources folder: share/kestrune beside the folder holding the executable,
// or nil when there is none.
std::shared_ptr<FolderItem> ApplicationResourcesFolder();

namespace SpecialFolder {
// The user's desktop folder ($XDG_DESKTOP_DIR, else ~/Desktop, else the home folder).
std::shared_ptr<FolderItem> Desktop();
}

class TextInputStream {
public:
    // Opens an existing text file, without waiting (a pipe with no writer). Raises NilObjectException
    // for nil, IOException (ErrorNumber = the item's LastErrorCode) when it can't be opened or is no
    // regular file (EISDIR for a folder, EINVAL for anything else).
    static std::shared_ptr<TextInputStream> Open(const std::shared_ptr<FolderItem>& file);
    ~TextInputStream();
    // The next line without its line end ("\n", "\r\n" or "\r"); "" past the end of the file.
    // Raises IOException when the stream reports a read error.
    std::string ReadLine();
    std::string ReadAll();
    bool EOF_() const;
    // From here on, reads stop after `bytes` more bytes, as if the file ended there.
    void SetReadLimit(uint64_t bytes);
    void Close();

private:
    TextInputStream() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class TextOutputStream {
public:
    // Creates (or truncates) a text file; a new one gets mode 0666 less the umask. Raises
    // NilObjectException for nil, IOException when it can't be created.
    static std::shared_ptr<TextOutputStream> Create(const std::shared_ptr<FolderItem>& file);
    // Like Create, but the lines go to a temporary file in the same folder, created with the given
    // permissions; Close flushes it and renames it over the file. A stream destroyed without a
    // successful Close removes its temporary file, so the old file (or none) stays as it was.
    // Temporary files that an earlier, killed run left for this file are removed first.
    static std::shared_ptr<TextOutputStream> CreateReplacing(const std::shared_ptr<FolderItem>& file,
                                                             unsigned permissions);
    ~TextOutputStream();
    // Writes text followed by EndOfLine; raises IOException when the write fails.
    void WriteLine(const std::string& text);
    void Write(const std::string& text);
    // Flushes to disk (and renames into place for CreateReplacing); raises IOException on failure.
    void Close();

private:
    TextOutputStream() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

