// The credentials file: four lines, screen name, PIN, access token, access token secret.
#include "twitter/CredentialsFile.h"

#include <memory>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "twitter/OAuthUtil.h"

namespace CredentialsFile {
const char* const kFileName = "TwitterAPISettings.r10";

namespace {
std::shared_ptr<FolderItem> File() { return GetFolderItem(kFileName, 0); }
}  // namespace

bool Exists() {
    std::shared_ptr<FolderItem> file = File();
    if (!file) throw NilObjectException("No file reference for " + std::string(kFileName));
    return file->Exists();
}

// No validation: whatever the four reads give is taken, a short file included.
void Read() {
    std::shared_ptr<TextInputStream> stream = TextInputStream::Open(File());
    OAuthUtil::gScreen_Name = stream->ReadLine();
    OAuthUtil::gOAuth_Verifier = stream->ReadLine();
    OAuthUtil::gOAuth_Access_Token = stream->ReadLine();
    OAuthUtil::gOAuth_Access_Token_Secret = stream->ReadLine();
    stream->Close();
}

// The secret is in clear text: the file is the owner's only, and appears whole or not at all.
void Write() {
    std::shared_ptr<TextOutputStream> stream = TextOutputStream::CreateReplacing(File(), 0600);
    stream->WriteLine(OAuthUtil::gScreen_Name);
    stream->WriteLine(OAuthUtil::gOAuth_Verifier);
    stream->WriteLine(OAuthUtil::gOAuth_Access_Token);
    stream->WriteLine(OAuthUtil::gOAuth_Access_Token_Secret);
    stream->Close();
}
}  // namespace CredentialsFile
