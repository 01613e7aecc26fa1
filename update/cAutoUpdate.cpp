// The update checker: the version check and the download into the chosen file.
#include "update/cAutoUpdate.h"

#include "framework/Dialogs.h"
#include "framework/Files.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "framework/VersionNumber.h"
#include "shell/AppSettings.h"
#include "shell/mCodebaseStd.h"
#include "shell/mProgramInfo.h"
#include "twitter/ServerText.h"
#include "update/wAutoUpdate.h"

namespace {
const double kBytesPerMegabyte = 1048576.0;

double Megabytes(int64_t bytes) { return Round(static_cast<double>(bytes) / kBytesPerMegabyte * 100.0) / 100.0; }

// Closes the page socket however the check ends.
struct SocketCloser {
    HTTPSocket& socket;
    ~SocketCloser() { socket.Close(); }
};
}  // namespace

std::string cAutoUpdate::UpdatePageURL(const std::string& key) {
    return "http://" + AppSettings::Current().updatesHost + "/autoupdate/" + key + ".html";
}

std::string cAutoUpdate::MegabyteLine(int64_t bytesReceived, int64_t totalBytes) {
    return Str(Megabytes(bytesReceived)) + " MB of " + Str(Megabytes(totalBytes)) + " MB";
}

bool cAutoUpdate::IsNewerVersion(const std::string& offered, const std::string& current) {
    auto c = CompareVersionNumbers(offered, current);
    return c && *c > 0;
}

bool cAutoUpdate::IsDownloadAddress(const std::string& url) {
    const std::string scheme = Uppercase(url.substr(0, 8));  // schemes ignore case
    return scheme.rfind("HTTP://", 0) == 0 || scheme == "HTTPS://";
}

std::string cAutoUpdate::fParseKey(const std::string& key, const std::string& page) {
    const std::string open = "<" + key + ">";
    const std::string close = "</" + key + ">";
    int64_t openAt = InStr(page, open);
    int64_t closeAt = InStr(page, close);
    if (openAt == 0 || closeAt == 0) return "";
    int64_t start = openAt + Len(open);
    int64_t length = closeAt - start;
    if (length <= 0) return "";
    return Mid(page, start, length);
}

void cAutoUpdate::sCheckVersion(Window& w, const std::string& key) {
    HTTPSocket pageSocket;
    SocketCloser closer{pageSocket};

    const std::string page = pageSocket.Get(UpdatePageURL(key), 5);
    // Only a whole page of a 2xx reply is the update page: a cut, timed-out or error page offers nothing.
    const int status = pageSocket.HTTPStatusCode();
    if (!pageSocket.ErrorMessage().empty() || !IsSuccessStatus(status)) return;
    UpdateVersion = fParseKey("version", page);
    if (UpdateVersion.empty()) return;
    if (!IsNewerVersion(UpdateVersion, mProgramInfo::GETpProgramVersion())) return;

    UpdateURL = fParseKey("url", page);
    UpdateName = fParseKey("name", page);
    UpdateDescription = fParseKey("description", page);
    // Any other scheme would fetch local files or talk to arbitrary ports: no usable update.
    if (!IsDownloadAddress(UpdateURL)) return;

    MessageDialog offer;
    offer.Icon = 2;
    offer.ActionButton.Caption = "Download Now";
    offer.CancelButton.Visible = true;
    offer.CancelButton.Caption = "Cancel";
    // The page's texts are the server's: they fill their places in the box and no more.
    const std::string version = ServerText::AsShownText(UpdateVersion);
    offer.Message = "Version Available:  " + version;
    offer.Explanation = ServerText::AsShownText(UpdateName) + EndOfLine + "Version: " + version + EndOfLine +
                        EndOfLine + ServerText::AsShownText(UpdateDescription);
    MessageDialogButton* pressed = offer.ShowModal();
    if (pressed != &offer.ActionButton) return;

    SaveAsDialog save;
    save.InitialDirectory = SpecialFolder::Desktop();
    save.PromptText = "Select the Save Location";
    save.SuggestedFileName = key + ".zip";
    SaveItem = save.ShowModalWithin(w);
    if (SaveItem) sUpdate(SaveItem);
}

void cAutoUpdate::sUpdate(const std::shared_ptr<FolderItem>& file) {
    auto window = wAutoUpdate::Instance();
    window->Associate(shared_from_this());
    window->stTitle().SetText(ServerText::AsShownText(UpdateName));
    Get(UpdateURL, file);
}

void cAutoUpdate::Event_ReceiveProgress(int64_t bytesReceived, int64_t totalBytes, const std::string&) {
    auto window = wAutoUpdate::Instance();
    window->pbDownload().SetMaximum(totalBytes);
    window->pbDownload().SetValue(bytesReceived);
    window->stProgress().SetText(MegabyteLine(bytesReceived, totalBytes));
}

void cAutoUpdate::Event_DownloadComplete(const std::string&, int httpStatus, const InternetHeaders&,
                                         const std::shared_ptr<FolderItem>& file) {
    // The progress window may hold the last reference to this checker.
    auto self = shared_from_this();
    if (!file) {
        // An error page, a redirect or an empty reply is not an update; the chosen file was left as it was.
        wAutoUpdate::Instance()->stTitle().SetText("Error: " + Str(httpStatus));
        return;
    }
    // The download is in place only now. No Mac type and creator on Linux: the folder item keeps
    // them as extended attributes.
    file->SetMacType("Zip");
    file->SetMacCreator("Zip");
    wAutoUpdate::Instance()->Close();
    mCodebaseStd::sUpdateMessage();
}

void cAutoUpdate::Event_Error(int code) {
    // The code alone tells the user little: the reason goes with it to the log, and is the line's tip.
    const std::string reason = ErrorMessage();
    System::DebugLog("Update download failed, error " + Str(code) + (reason.empty() ? "" : ": " + reason));
    Label& title = wAutoUpdate::Instance()->stTitle();
    title.SetText("Error: " + Str(code));
    title.SetHelpTag(reason);
    title.SetAccessibleDescription(reason);
}
