/*
 * Keeps one process-wide list of registered file types. Each entry is a copy of a FileType's
 * fields, tagged with the address of the object that registered it. ToString adds that copy once.
 * A setter that changes a value, or the destructor, removes the copy by matching the address.
 * Every access to the list takes the same mutex, and readers get copies rather than references
 * into it.
 */
#include "framework/FileType.h"

#include <mutex>
#include <utility>

#include <QString>

namespace {

// owner is only compared by address in withdraw; type is a copy taken when ToString registers, so
// lookups never read the live object.
struct Entry {
    const FileType* owner;
    RegisteredFileType type;
};

// Never destroyed: file types held in other static objects withdraw themselves at exit.
std::mutex& registryLock() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<Entry>& registry() {
    static auto* entries = new std::vector<Entry>;
    return *entries;
}

}  // namespace

FileType::~FileType() { withdraw(); }

// At most one entry can match: ToString adds an entry only while registered_ is false, so each
// object owns at most one.
void FileType::withdraw() {
    if (!registered_) return;
    std::lock_guard<std::mutex> lock(registryLock());
    auto& entries = registry();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->owner == this) {
            entries.erase(it);
            break;
        }
    }
    registered_ = false;
}

// A registered type that changes no longer stands for what was registered.
void FileType::change(std::string& field, const std::string& v) {
    // Setting the same value keeps the registration, e.g. SetName("Text") on a type already named
    // "Text" withdraws nothing.
    if (v != field) withdraw();
    field = v;
}

void FileType::SetName(const std::string& v) { change(name_, v); }
void FileType::SetExtensions(const std::string& v) { change(extensions_, v); }
void FileType::SetMacType(const std::string& v) { change(macType_, v); }
void FileType::SetMacCreator(const std::string& v) { change(macCreator_, v); }

std::string FileType::ToString() {
    if (!registered_) {
        std::lock_guard<std::mutex> lock(registryLock());
        registry().push_back({this, {name_, extensions_, macType_, macCreator_}});
        registered_ = true;
    }
    return name_;
}

std::vector<RegisteredFileType> RegisteredFileTypes() {
    std::lock_guard<std::mutex> lock(registryLock());
    std::vector<RegisteredFileType> out;
    for (const auto& e : registry()) out.push_back(e.type);
    return out;
}

bool FindRegisteredFileType(const std::string& name, RegisteredFileType* out) {
    std::lock_guard<std::mutex> lock(registryLock());
    // Both names are decoded from UTF-8 so the case-insensitive compare also folds non-ASCII
    // letters, e.g. "ÉTÉ" matches "été".
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (const auto& e : registry()) {
        const QString have = QString::fromUtf8(e.type.name.data(), static_cast<qsizetype>(e.type.name.size()));
        if (have.compare(wanted, Qt::CaseInsensitive) == 0) {
            if (out) *out = e.type;
            return true;
        }
    }
    return false;
}
