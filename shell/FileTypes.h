/*
 * Initialize fills these three shared file types; until it runs each is null.
 */
#pragma once
#include <memory>

class FileType;

namespace FileTypes {
void Initialize();
extern std::shared_ptr<FileType> pText;
extern std::shared_ptr<FileType> pAny;
extern std::shared_ptr<FileType> pAll;
}  // namespace FileTypes
