// The transfer objects: replies collected, libcurl's trace copied to the system log without secrets.
#include "framework/System.h"
#include "framework/Text.h"
#include "twitter/OAuthUtil.h"
#include "twitter/TransferObjects.h"

namespace {

// libcurl's info types for body data (CURLINFO_DATA_IN/OUT, CURLINFO_SSL_DATA_IN/OUT).
bool IsBodyData(int infoType) { return infoType >= 3 && infoType <= 6; }

const char* const kMask = "********";

// The trace text as it may go to the log: bodies as their size only (the access-token reply holds the
// token secret, the upload form the TwitPic key), and any secret still in the text masked.
std::string LoggableTrace(int infoType, const std::string& text) {
    if (IsBodyData(infoType)) return "[" + Str(LenB(text)) + " bytes]";
    std::string result = text;
    for (const std::string* secret : {&OAuthUtil::gOAuth_Access_Token_Secret, &OAuthUtil::gOAuth_Request_Token_Secret,
                                      &OAuthUtil::gConsumer_Secret, &OAuthUtil::gTwitPic_Api_Key}) {
        if (secret->empty()) continue;
        result = ReplaceAll(result, *secret, kMask);
        const std::string encoded = EncodeURLComponent(*secret);
        if (encoded != *secret) result = ReplaceAll(result, encoded, kMask);
    }
    return result;
}

}  // namespace

std::string MyCURL::Event_Read(int64_t /*size*/) {
    std::string pending = data;
    data = "";
    return pending;
}

void MyCURL::Event_DebugMessage(int infoType, const std::string& text) {
    System::DebugLog(LoggableTrace(infoType, text));
}

int64_t MyCURL::Event_Write(const std::string& chunk) {
    output += chunk;
    return LenB(chunk);
}

int64_t UploadCURL::Event_Write(const std::string& chunk) {
    result += chunk;
    return LenB(chunk);
}

void UploadCURL::Event_DebugMessage(int infoType, const std::string& text) {
    System::DebugLog(Str(infoType));
    System::DebugLog(LoggableTrace(infoType, text));
}
