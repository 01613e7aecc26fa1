// The status update, the picture upload to TwitPic and the reading of its reply.
#include <cstdint>
#include <vector>

#include "framework/Files.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "kit/FileOps.h"
#include "kit/JSONMBS.h"
#include "twitter/OAuthUtil.h"
#include "twitter/ServerText.h"
#include "twitter/SigningDetail.h"
#include "twitter/TransferObjects.h"

namespace OAuthUtil {

namespace {

constexpr int kFormCopyName = 1;      // CURLFORM_COPYNAME
constexpr int kFormCopyContents = 4;  // CURLFORM_COPYCONTENTS
constexpr int kFormFile = 10;         // CURLFORM_FILE
constexpr int kReadError = 26;        // CURLE_READ_ERROR: the picture could not be read, nothing was sent

// A picture upload gets a second more than any other transfer for every this many bytes of picture.
constexpr uint64_t kUploadBytesPerExtraSecond = 16 * 1024;

long UploadTimeLimitSeconds(const std::shared_ptr<FolderItem>& picture) {
    const uint64_t bytes = picture ? picture->Length() : 0;  // 0 for a missing picture, which fails at once
    return kCurlTotalSeconds + static_cast<long>((bytes + kUploadBytesPerExtraSecond - 1) / kUploadBytesPerExtraSecond);
}

std::string XMLUnescape(std::string s) {
    s = ReplaceAll(s, "&lt;", "<");
    s = ReplaceAll(s, "&gt;", ">");
    s = ReplaceAll(s, "&quot;", "\"");
    s = ReplaceAll(s, "&apos;", "'");
    return ReplaceAll(s, "&amp;", "&");
}

// The value text of member `label` of a JSON object node, "" when absent.
std::string MemberText(const std::shared_ptr<JSONMBS>& object, const std::string& label) {
    if (!object) return "";
    for (auto node = object->ChildNode(); node; node = node->NextNode()) {
        if (node->Text() != label) continue;
        if (auto value = node->ChildNode()) {
            // A value that is itself an object or array has members; only plain values are error texts.
            if (!value->ChildNode()) return value->Text();
        }
    }
    return "";
}

// The error text a refusing service put in its reply: XML <error>, or JSON "error", "message" or
// "errors":[{"message":...}]. "" when the reply carries none.
std::string ServiceErrorText(const std::string& reply) {
    std::string text;
    const std::string open = "<error>";
    const auto start = reply.find(open);
    if (start != std::string::npos) {
        const auto end = reply.find("</error>", start);
        if (end != std::string::npos) text = XMLUnescape(reply.substr(start + open.size(), end - start - open.size()));
    }
    if (text.empty()) {
        auto root = std::make_shared<JSONMBS>(reply);
        text = MemberText(root, "error");
        if (text.empty()) text = MemberText(root, "message");
        if (text.empty()) {
            for (auto node = root->ChildNode(); node && text.empty(); node = node->NextNode()) {
                if (node->Text() != "errors") continue;
                auto list = node->ChildNode();
                if (list) text = MemberText(list->ChildNode(), "message");
            }
        }
        text = DecodeUnicodeString(ReplaceAll(text, "\\/", "/"));
    }
    return ServerText::AsShownText(Trim(text));
}

// A sentence ends with a full stop unless it already ends in punctuation.
std::string Sentence(std::string s) {
    s = Trim(s);
    if (s.empty()) return s;
    const char last = s.back();
    if (last != '.' && last != '!' && last != '?') s += ".";
    return s;
}

TweetOutcome NotSent(const std::string& reason) { return TweetOutcome{false, reason}; }

std::string TransferFailed(const CURLMBS& transfer) {
    std::string message = transfer.LastErrorMessage();
    if (message.empty()) message = "error " + Str(static_cast<int64_t>(gOAuthStatus));
    return Sentence("The transfer failed: " + message);
}

std::string Refused(const std::string& what, int httpStatus, const std::string& reply) {
    const std::string error = ServiceErrorText(reply);
    std::string reason = what + " (HTTP " + Str(httpStatus) + ")";
    return error.empty() ? reason + "." : Sentence(reason + ": " + error);
}

}  // namespace

TweetOutcome DoTweet(const std::string& message, const std::shared_ptr<FolderItem>& picture,
                     int32_t uploadVersion) {
    std::string status = message;
    if (picture) {
        auto upload = GetTwitPicCURL(picture, message, uploadVersion);
        if (!upload) return NotSent("There is no way to upload the picture.");
        gOAuthStatus = upload->Perform();
        if (gOAuthStatus == kReadError)
            return NotSent(Sentence("The picture could not be read: " + upload->LastErrorMessage()));
        if (gOAuthStatus != 0) return NotSent(TransferFailed(*upload));
        if (!IsSuccessStatus(upload->HTTPStatus()))
            return NotSent(Refused("TwitPic refused the picture", upload->HTTPStatus(), upload->result));
        status = GetPostMsgV2(upload->result);
        if (status.empty()) return NotSent("TwitPic's reply gave no link to the picture.");
    }
    if (status.empty()) return NotSent("There was nothing to send.");

    auto request = GetTwitterCURL("POST", StatusUpdateURL(), "", "status=" + EncodeURLComponent(status));
    gOAuthStatus = request->Perform();
    // The status line is the service's answer: once a 2xx one arrived the update was taken, and a
    // second try would post it twice, whatever became of the body after it.
    if (gOAuthStatus != 0 && IsSuccessStatus(request->HTTPStatus())) {
        System::DebugLog("Status update taken (HTTP " + Str(request->HTTPStatus()) +
                         "), but its reply was cut: " + request->LastErrorMessage());
        return TweetOutcome{true, ""};
    }
    if (gOAuthStatus != 0) return NotSent(TransferFailed(*request));
    if (!IsSuccessStatus(request->HTTPStatus()))
        return NotSent(Refused("Twitter refused the update", request->HTTPStatus(), request->output));
    return TweetOutcome{true, ""};
}

std::shared_ptr<UploadCURL> GetTwitPicCURL(const std::shared_ptr<FolderItem>& picture, const std::string& message,
                                           int32_t uploadVersion) {
    if (uploadVersion == 1) return GetTwitPicCURLV2(picture, message);
    return nullptr;
}

std::shared_ptr<UploadCURL> GetTwitPicCURLV2(const std::shared_ptr<FolderItem>& picture, const std::string& message) {
    const std::string nonce = RandomString(32);  // drawn before the clock is read, used in both places
    const std::string timestamp = MakeTimeStamp();
    const std::vector<std::string> headers = detail::UploadHeaderLines(nonce, timestamp);

    auto upload = std::make_shared<UploadCURL>();
    upload->Constructor();
    upload->OptionURL(TwitPicUploadURL());
    upload->OptionVerbose(true);
    upload->OptionTimeOut(UploadTimeLimitSeconds(picture));
    upload->SetOptionHTTPHeader(headers);
    upload->FormAdd(kFormCopyName, "key", kFormCopyContents, gTwitPic_Api_Key);
    upload->FormAdd(kFormCopyName, "media", kFormFile, picture ? UnixpathMBS(*picture) : std::string());
    if (!message.empty()) upload->FormAdd(kFormCopyName, "message", kFormCopyContents, message);
    upload->FormFinish();
    return upload;
}

std::string GetPostMsgV2(const std::string& reply) {
    if (gOAuthStatus != 0) return "";
    JSONMBS root(reply);
    std::string text, link;
    // The reply's control characters and direction marks have no place in a status.
    for (auto node = root.ChildNode(); node; node = node->NextNode()) {
        const std::string label = node->Text();
        if (label == "text") {
            if (auto child = node->ChildNode())
                text = ServerText::WithoutControlCharacters(DecodeUnicodeString(child->Text()));
        } else if (label == "url") {
            if (auto child = node->ChildNode()) link = ServerText::WithoutControlCharacters(child->Text());
        }
    }
    if (link.empty()) return "";
    return ReplaceAll(text + " " + link, "\\/", "/");
}

std::string DecodeUnicodeString(const std::string& s) {
    if (InStr(0, s, "\\u") == 0) return s;
    std::string r;
    size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, 2, "\\u") == 0) {
            const auto code = static_cast<int64_t>(Val("&h" + s.substr(i + 2, 4)));
            if (code != 0) r += Chr(code);  // a NUL has no place in a status text
            i += 6;
        } else {
            r += s[i];
            ++i;
        }
    }
    return r;
}

}  // namespace OAuthUtil
