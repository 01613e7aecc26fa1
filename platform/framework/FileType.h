#pragma once
// File types known to the file dialogs.
#include <string>
#include <vector>

class FileType {
public:
    FileType() = default;
    ~FileType();  // withdraws the registration
    FileType(const FileType&) = delete;
    FileType& operator=(const FileType&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& v);
    // Entries separated by ";", each beginning with its dot.
    const std::string& Extensions() const { return extensions_; }
    void SetExtensions(const std::string& v);
    const std::string& MacType() const { return macType_; }
    void SetMacType(const std::string& v);
    const std::string& MacCreator() const { return macCreator_; }
    void SetMacCreator(const std::string& v);

    // The conversion to text: registers the type (once) and yields its Name. Changing a field of a
    // registered type withdraws the registration.
    std::string ToString();
    bool Registered() const { return registered_; }

private:
    void withdraw();
    void change(std::string& field, const std::string& v);
    std::string name_, extensions_, macType_, macCreator_;
    bool registered_ = false;
};

struct RegisteredFileType {
    std::string name, extensions, macType, macCreator;
};
// The registered types, in registration order.
std::vector<RegisteredFileType> RegisteredFileTypes();
// The registered type of that name, matched without regard to case; false when there is none.
bool FindRegisteredFileType(const std::string& name, RegisteredFileType* out);
