#pragma once
#include <string>

class FolderItem;

// The file's POSIX path.
std::string UnixpathMBS(const FolderItem& file);
// True only when the file's content starts with the header of an image format Qt reads, giving a
// valid size (judged by the bytes, not the name; the pixels are not decoded).
bool IsPictureFileMBS(const FolderItem& file);
