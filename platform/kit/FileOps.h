#pragma once
#include <string>

class FolderItem;

// The file's POSIX path.
std::string UnixpathMBS(const FolderItem& file);
// True only when the file's content is an image Qt can read (not judged by its name).
bool IsPictureFileMBS(const FolderItem& file);
