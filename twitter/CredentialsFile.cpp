// The credentials file: four lines, screen name, PIN, access token, access token secret.
#include "twitter/CredentialsFile.h"

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <memory>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "twitter/OAuthUtil.h"

namespace CredentialsFile {
const char* const kFileName = "TwitterAPISettings.r10";

namespace {
// Longer than any name, PIN or token; a line beyond it is cut there.
constexpr size_t kLineLimit = 4096;

std::shared_ptr<FolderItem> File() { return GetFolderItem(kFileName, 0); }
}  // namespace

bool Exists() {
    std::shared_ptr<FolderItem> file = File();
    if (!file) throw NilObjectException("No file reference for " + std::string(kFileName));
    return file->Exists();
}

// No validation: whatever the four reads give is taken, a short file included. The reads go no further
// than four full lines and their line ends reach, so a file of any size costs the same.
void Read() {
    std::shared_ptr<TextInputStream> stream = TextInputStream::Open(File());
    stream->SetReadLimit(4 * (kLineLimit + 2));
    const auto line = [&stream] { return stream->ReadLine().substr(0, kLineLimit); };
    OAuthUtil::gScreen_Name = line();
    OAuthUtil::gOAuth_Verifier = line();
    OAuthUtil::gOAuth_Access_Token = line();
    OAuthUtil::gOAuth_Access_Token_Secret = line();
    stream->Close();
}

// The secret is in clear text: the file is the owner's only, and appears whole or not at all.
void Write() {
    // A line break in a value would give the file a fifth line and shift every value after it.
    for (const std::string* value : {&OAuthUtil::gScreen_Name, &OAuthUtil::gOAuth_Verifier,
                                     &OAuthUtil::gOAuth_Access_Token, &OAuthUtil::gOAuth_Access_Token_Secret}) {
        if (value->find_first_of("\r\n") != std::string::npos)
            throw IOException(std::string(kFileName) + " not written: a value holds a line break", EINVAL);
    }
    std::shared_ptr<TextOutputStream> stream = TextOutputStream::CreateReplacing(File(), 0600);
    stream->WriteLine(OAuthUtil::gScreen_Name);
    stream->WriteLine(OAuthUtil::gOAuth_Verifier);
    stream->WriteLine(OAuthUtil::gOAuth_Access_Token);
    stream->WriteLine(OAuthUtil::gOAuth_Access_Token_Secret);
    stream->Close();
}
}  // namespace CredentialsFile
