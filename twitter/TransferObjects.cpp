// The transfer objects: replies collected, libcurl's trace copied to the system log without secrets.
#include "framework/System.h"
#include "framework/Text.h"
#include "twitter/OAuthUtil.h"
#include "twitter/TransferObjects.h"

namespace {

// libcurl's info types for body data (CURLINFO_DATA_IN/OUT, CURLINFO_SSL_DATA_IN/OUT).
bool IsBodyData(int infoType) { return infoType >= 3 && infoType <= 6; }

const char* const kMask = "********";

// A secret's forms as they can stand in the trace, made again only when the secret changes.
struct SecretMask {
    const std::string& secret;
    std::string value;    // the secret the forms were made from
    std::string encoded;  // its percent-encoding; empty when that is the secret itself

    void Refresh() {
        if (value == secret) return;
        value = secret;
        encoded = EncodeURLComponent(value);
        if (encoded == value) encoded.clear();
    }
};

void Mask(std::string& text, const std::string& form) {
    if (!form.empty() && text.find(form) != std::string::npos) text = ReplaceAll(text, form, kMask);
}

// The trace text as it may go to the log: bodies as their size only (the access-token reply holds the
// token secret, the upload form the TwitPic key), and any secret still in the text masked.
std::string LoggableTrace(int infoType, const std::string& text) {
    if (IsBodyData(infoType)) return "[" + Str(LenB(text)) + " bytes]";
    static SecretMask masks[] = {{OAuthUtil::gOAuth_Access_Token_Secret, {}, {}},
                                 {OAuthUtil::gOAuth_Request_Token_Secret, {}, {}},
                                 {OAuthUtil::gConsumer_Secret, {}, {}},
                                 {OAuthUtil::gTwitPic_Api_Key, {}, {}}};
    std::string result = text;
    for (SecretMask& mask : masks) {
        mask.Refresh();
        Mask(result, mask.value);
        Mask(result, mask.encoded);
    }
    return result;
}

}  // namespace

std::string MyCURL::Event_Read(int64_t /*size*/) {
    std::string pending = data;
    data = "";
    return pending;
}

void MyCURL::Event_DebugMessage(int infoType, const std::string& text) { trace_.Add(LoggableTrace(infoType, text)); }

int64_t MyCURL::Event_Write(const std::string& chunk) {
    output += chunk;
    return LenB(chunk);
}

int64_t UploadCURL::Event_Write(const std::string& chunk) {
    result += chunk;
    return LenB(chunk);
}

void UploadCURL::Event_DebugMessage(int infoType, const std::string& text) {
    trace_.Add(Str(infoType));
    trace_.Add(LoggableTrace(infoType, text));
}
