#include "kit/CURL.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <list>
#include <utility>

#include "curl/CurlGlobal.h"
#include "framework/BusyCursor.h"
#include "framework/QuitSignal.h"
#include "framework/RegularFile.h"

namespace {
struct FormPart {
    std::string name;
    bool isFile = false;
    std::string value;  // the contents, or the file's path
};

// A file part's file, opened and checked once. libcurl reads it through this descriptor, not by its
// path: what was checked is what goes out even when the path names another file by then, and no /proc
// is needed to name the descriptor. Exactly the length found by the check is sent, and announced: a
// file that grew meanwhile sends that much, one cut short ends the transfer with the reason rather
// than leave the server waiting for bytes that never come. It stays open while the transfer runs.
class CheckedFile {
public:
    CheckedFile(int fd, off_t length, std::string path, std::string* failure)
        : fd_(fd), length_(length), path_(std::move(path)), failure_(failure) {}
    ~CheckedFile() { ::close(fd_); }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    static size_t Read(char* buffer, size_t size, size_t count, void* arg) {
        auto* f = static_cast<CheckedFile*>(arg);
        const off_t left = f->length_ - f->offset_;
        const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(size * count), left));
        if (want == 0) return 0;
        ssize_t n;
        do n = ::pread(f->fd_, buffer, want, f->offset_);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            const int err = errno;
            *f->failure_ = "\"" + f->path_ + "\" " +
                           (n < 0 ? std::string("could not be read: ") + std::strerror(err)
                                  : std::string("changed its length while it was being sent"));
            return CURL_READFUNC_ABORT;
        }
        f->offset_ += n;
        return static_cast<size_t>(n);
    }

    // libcurl rewinds a body it must send again.
    static int Seek(void* arg, curl_off_t offset, int origin) {
        auto* f = static_cast<CheckedFile*>(arg);
        if (origin != SEEK_SET || offset < 0 || offset > f->length_) return CURL_SEEKFUNC_CANTSEEK;
        f->offset_ = offset;
        return CURL_SEEKFUNC_OK;
    }

private:
    int fd_;
    off_t length_;
    off_t offset_ = 0;
    std::string path_;
    std::string* failure_;  // where the reason for ending the transfer goes
};

const char* KindOfSpecialFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// libcurl types a part by the extension of its file name (lib/mime.c: these ten, 7.88 to 8.x). Where
// it knows none, its own file parts say application/octet-stream, but a part it reads through
// callbacks goes untyped: only there the type is ours to give.
bool CurlTypesByName(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const std::string ext : {".gif", ".jpg", ".jpeg", ".png", ".svg", ".txt", ".htm", ".html", ".pdf", ".xml"}) {
        if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

// Makes `part` send the file at `path` as libcurl's own file parts do (the base name as file name, the
// type by that name), reading it through a descriptor opened and checked here and kept in `opened`.
// Anything but a regular file is refused: a pipe or a device could feed the upload without end, a
// folder has nothing to send.
CURLcode SetFilePart(curl_mimepart* part, const std::string& path, std::list<CheckedFile>& opened,
                     std::string* failure) {
    const fwinternal::RegularFile file = fwinternal::OpenRegularFile(path);
    const std::string quoted = "\"" + path + "\"";
    if (file.refusal == fwinternal::RegularFile::CantOpen)
        *failure = quoted + " could not be opened: " + std::strerror(file.error);
    else if (file.refusal == fwinternal::RegularFile::CantStat)
        *failure = quoted + " could not be read: " + std::strerror(file.error);
    else if (file.refusal == fwinternal::RegularFile::NotRegular)
        *failure = quoted + " is " + KindOfSpecialFile(file.st.st_mode) + ", not a regular file";
    if (file.fd < 0) return CURLE_READ_ERROR;
    CheckedFile& checked = opened.emplace_back(file.fd, file.st.st_size, path, failure);
    const std::string name = path.substr(path.rfind('/') + 1);
    CURLcode code = curl_mime_data_cb(part, file.st.st_size, &CheckedFile::Read, &CheckedFile::Seek, nullptr, &checked);
    if (code == CURLE_OK) code = curl_mime_filename(part, name.c_str());
    if (code == CURLE_OK && !CurlTypesByName(name)) code = curl_mime_type(part, "application/octet-stream");
    return code;
}
}  // namespace

struct CURLMBS::Impl {
    CURLMBS* self = nullptr;
    std::string url, customRequest;
    bool verbose = false, upload = false;
    long timeoutSeconds = kCurlTotalSeconds;
    std::vector<std::string> headerLines;
    std::vector<FormPart> parts;
    bool formFinished = false;
    int httpStatus = 0;
    std::string errorText;
    std::string fileFailure;  // why a file part could not be sent
    std::list<CheckedFile> partFiles;  // the file parts' files, read while the transfer runs
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    std::string pendingRead;  // text from Read beyond what libcurl asked for
    int64_t received = 0;     // reply bytes handed to Write
    bool replyTooLarge = false;
    curlbase::HeaderBudget headerBytes;
    std::exception_ptr failure;  // an exception of a handler, rethrown after the transfer

    static size_t onWrite(char* data, size_t size, size_t count, void* user) {
        auto* d = static_cast<Impl*>(user);
        const size_t n = size * count;
        if (d->failure) return 0;
        // An unannounced length passes MAXFILESIZE: the chunk that would pass the cap ends the transfer.
        if (d->received + static_cast<int64_t>(n) > kMaxReplyBytes) {
            d->replyTooLarge = true;
            return 0;
        }
        d->received += static_cast<int64_t>(n);
        try {
            int64_t taken = d->self->Event_Write(std::string(data, n));
            if (taken < 0) return 0;
            // Anything but the chunk's size makes libcurl end the transfer with a write error.
            return static_cast<size_t>(taken) == n ? n : (n == 0 ? 1 : 0);
        } catch (...) {
            d->failure = std::current_exception();
            return 0;
        }
    }

    static size_t onHeader(char*, size_t size, size_t count, void* user) {
        auto* d = static_cast<Impl*>(user);
        return d->headerBytes.Take(size * count) ? size * count : 0;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* user) {
        auto* d = static_cast<Impl*>(user);
        const size_t want = size * count;
        if (d->failure) return CURL_READFUNC_ABORT;
        try {
            if (d->pendingRead.empty()) d->pendingRead = d->self->Event_Read(static_cast<int64_t>(want));
        } catch (...) {
            d->failure = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
        const size_t n = std::min(want, d->pendingRead.size());
        std::memcpy(buffer, d->pendingRead.data(), n);
        d->pendingRead.erase(0, n);
        return n;
    }

    // A quit signal ends the transfer: the user need not wait for a slow upload before the program goes.
    static int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return quitsignal::Pending() ? 1 : 0;
    }

    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* d = static_cast<Impl*>(user);
        // The verbose trace is libcurl's text and the headers; body bytes (possibly binary) stay out.
        if (d->failure || type > CURLINFO_HEADER_OUT) return 0;
        try {
            d->self->Event_DebugMessage(static_cast<int>(type), std::string(data, size));
        } catch (...) {
            d->failure = std::current_exception();
        }
        return 0;
    }
};

CURLMBS::CURLMBS() : d(std::make_unique<Impl>()) {
    d->self = this;
    curlbase::EnsureGlobalInit();
}

CURLMBS::~CURLMBS() = default;

void CURLMBS::OptionURL(const std::string& url) { d->url = url; }
void CURLMBS::OptionCustomRequest(const std::string& method) { d->customRequest = method; }
void CURLMBS::OptionVerbose(bool on) { d->verbose = on; }
void CURLMBS::OptionTimeOut(long seconds) { d->timeoutSeconds = seconds; }
void CURLMBS::OptionUpload(bool on) { d->upload = on; }
void CURLMBS::SetOptionHTTPHeader(const std::vector<std::string>& lines) { d->headerLines = lines; }

int CURLMBS::FormAdd(int option1, const std::string& value1, int option2, const std::string& value2) {
    constexpr int kCopyName = 1, kCopyContents = 4, kFile = 10;
    constexpr int kUnknownOption = 4, kIncomplete = 5;  // libcurl's form error codes
    if (option1 != kCopyName) return kUnknownOption;
    if (option2 != kCopyContents && option2 != kFile) return kUnknownOption;
    if (option2 == kFile && value2.empty()) return kIncomplete;
    d->parts.push_back(FormPart{value1, option2 == kFile, value2});
    d->formFinished = false;
    return 0;
}

int CURLMBS::FormFinish() {
    d->formFinished = true;
    return 0;
}

int CURLMBS::Perform() {
    d->httpStatus = 0;
    d->errorText.clear();
    d->fileFailure.clear();
    d->errorBuffer[0] = '\0';
    d->pendingRead.clear();
    d->failure = nullptr;
    d->received = 0;
    d->replyTooLarge = false;
    d->headerBytes = {};

    // A line break would end the header early and start another line of the sender's choosing.
    for (const auto& line : d->headerLines) {
        if (line.find_first_of("\r\n") != std::string::npos) {
            d->errorText = "A header line holds a line break, so nothing was sent";
            return CURLE_BAD_FUNCTION_ARGUMENT;
        }
    }

    CURL* h = curl_easy_init();
    if (!h) {
        d->errorText = curl_easy_strerror(CURLE_FAILED_INIT);
        return CURLE_FAILED_INIT;
    }
    curlbase::OptionSetter set(h);
    set(CURLOPT_ERRORBUFFER, d->errorBuffer);
    set(CURLOPT_URL, d->url.c_str());
    if (!d->customRequest.empty()) set(CURLOPT_CUSTOMREQUEST, d->customRequest.c_str());
    set(CURLOPT_VERBOSE, d->verbose ? 1L : 0L);
    set(CURLOPT_DEBUGFUNCTION, &Impl::onDebug);
    set(CURLOPT_DEBUGDATA, d.get());
    set(CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    set(CURLOPT_WRITEDATA, d.get());
    set(CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    set(CURLOPT_HEADERDATA, d.get());
    set(CURLOPT_READFUNCTION, &Impl::onRead);
    set(CURLOPT_READDATA, d.get());
    set(CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    set(CURLOPT_NOPROGRESS, 0L);
    if (d->upload) set(CURLOPT_UPLOAD, 1L);
    curlbase::ApplyLimits(set, kCurlConnectTimeoutSeconds, d->timeoutSeconds, kMaxReplyBytes);

    CURLcode code = CURLE_OK;
    std::string reason;  // the kit's own reason for not sending
    curl_slist* headers = nullptr;
    for (const auto& line : d->headerLines) {
        curl_slist* grown = curl_slist_append(headers, line.c_str());
        // A request without one of its lines (the OAuth Echo header, say) must not go out.
        if (!grown) {
            code = CURLE_OUT_OF_MEMORY;
            reason = "A header line could not be added, so nothing was sent";
            break;
        }
        headers = grown;
    }
    if (headers) set(CURLOPT_HTTPHEADER, headers);

    curl_mime* mime = nullptr;
    if (code == CURLE_OK && d->formFinished && !d->parts.empty()) {
        mime = curl_mime_init(h);
        for (const auto& part : d->parts) {
            curl_mimepart* p = curl_mime_addpart(mime);
            if (!p) {
                code = CURLE_OUT_OF_MEMORY;
                break;
            }
            CURLcode partCode = curl_mime_name(p, part.name.c_str());
            if (partCode == CURLE_OK)
                partCode = part.isFile ? SetFilePart(p, part.value, d->partFiles, &d->fileFailure)
                                       : curl_mime_data(p, part.value.data(), part.value.size());
            // A file that can't be sent fails the transfer before anything is sent.
            if (partCode != CURLE_OK) {
                code = partCode;
                break;
            }
        }
        if (code == CURLE_OK) set(CURLOPT_MIMEPOST, mime);
    }
    if (code == CURLE_OK && set.Result() != CURLE_OK) {
        code = set.Result();
        reason = curlbase::OptionRefusedText(code);
    }

    if (code == CURLE_OK) {
        const BusyCursor busy;
        code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        d->httpStatus = static_cast<int>(status);
    }
    if (d->replyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        code = CURLE_FILESIZE_EXCEEDED;
        d->errorText = curlbase::ReplyTooLargeText();
    } else if (d->headerBytes.exceeded) {
        code = CURLE_FILESIZE_EXCEEDED;
        d->errorText = curlbase::HeadersTooLargeText();
    } else if (!reason.empty()) {
        d->errorText = reason;
    } else if (code != CURLE_OK && !d->fileFailure.empty()) {
        d->errorText = d->fileFailure;
    } else if (code != CURLE_OK) {
        d->errorText = d->errorBuffer[0] ? std::string(d->errorBuffer) : std::string(curl_easy_strerror(code));
    }

    curl_easy_cleanup(h);
    curl_mime_free(mime);
    d->partFiles.clear();  // libcurl is done reading them
    curl_slist_free_all(headers);

    if (d->failure) {
        std::exception_ptr failure = d->failure;
        d->failure = nullptr;
        std::rethrow_exception(failure);
    }
    return static_cast<int>(code);
}

int CURLMBS::HTTPStatus() const { return d->httpStatus; }
std::string CURLMBS::LastErrorMessage() const { return d->errorText; }

int64_t CURLMBS::Event_Write(const std::string& data) { return static_cast<int64_t>(data.size()); }
std::string CURLMBS::Event_Read(int64_t) { return ""; }
void CURLMBS::Event_DebugMessage(int, const std::string&) {}
