// The project's file types, registered with the framework at start-up.
#include "shell/FileTypes.h"

#include <string>

#include "framework/FileType.h"

namespace FileTypes {
std::shared_ptr<FileType> pText;
std::shared_ptr<FileType> pAny;
std::shared_ptr<FileType> pAll;

namespace {
// The new object replaces (and so unregisters) any earlier one; all four fields come before the
// conversion to text, which registers the type with its final values.
void MakeType(std::shared_ptr<FileType>& type, const std::string& name, const std::string& extensions,
              const std::string& macType, const std::string& macCreator) {
    type = std::make_shared<FileType>();
    type->SetName(name);
    type->SetExtensions(extensions);
    type->SetMacType(macType);
    type->SetMacCreator(macCreator);
    type->ToString();
}

}  // namespace

void Initialize() {
    MakeType(pText, "text/plain",
             ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt",
             "TEXT", "????");
    MakeType(pAny, "special/any", "", "????", "????");
    MakeType(pAll, "All", "", "????", "????");
}
}  // namespace FileTypes
