#pragma once
// The update checker: version page, offer, and the download (it is itself the downloading socket).
#include <memory>
#include <string>

#include "framework/HTTPSocket.h"

class FolderItem;
class Window;

class cAutoUpdate : public HTTPSocket, public std::enable_shared_from_this<cAutoUpdate> {
public:
    void Event_DownloadComplete(const std::string& url, int httpStatus, const InternetHeaders& headers,
                                const std::shared_ptr<FolderItem>& file) override;
    void Event_Error(int code) override;
    void Event_ReceiveProgress(int64_t bytesReceived, int64_t totalBytes, const std::string& newData) override;
    // The progress window shows counts only; the bytes go straight into the file.
    bool ProgressCarriesData() const override { return false; }
    void sCheckVersion(Window& w, const std::string& key);

    // The update page's address for a product key.
    static std::string UpdatePageURL(const std::string& key);
    // The megabyte line "<received> MB of <total> MB".
    static std::string MegabyteLine(int64_t bytesReceived, int64_t totalBytes);
    // True when `offered` is a version number newer than `current`.
    static bool IsNewerVersion(const std::string& offered, const std::string& current);
    // True for an http:// or https:// address, the only kind an update is downloaded from.
    static bool IsDownloadAddress(const std::string& url);

protected:
    std::string fParseKey(const std::string& key, const std::string& page);
    void sUpdate(const std::shared_ptr<FolderItem>& file);

    std::shared_ptr<FolderItem> SaveItem;
    std::string UpdateDescription;
    std::string UpdateName;
    std::string UpdateURL;
    std::string UpdateVersion;
};
