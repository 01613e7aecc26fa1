// libcurl is opened on the first transfer, not when the program starts: the library and the two dozen
// it pulls in (TLS, SSH, LDAP, Kerberos, RTMP ...) cost about as much start-up time and memory as Qt
// Widgets itself, and a start shows the main window long before the first transfer. The functions the
// platform calls are defined here and forward to the library, opened with dlopen on first use; the
// platform therefore links no libcurl. When the library can't be opened, or is older than the bounds
// of a transfer need, every transfer fails with CURLE_FAILED_INIT and the error text says why.
#define CURL_DISABLE_TYPECHECK  // the type-checking macros would rewrite the definitions below
#include "curl/CurlLoader.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

namespace {

const char kLibrary[] = "libcurl.so.4";

struct Library {
    void* handle = nullptr;
    unsigned version = 0;
    std::string error;  // why there is no handle
};

const Library& library() {
    static Library lib;
    static std::once_flag once;
    std::call_once(once, [] {
        lib.handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) {
            const char* why = dlerror();
            lib.error = std::string("libcurl could not be loaded: ") + (why ? why : kLibrary);
            return;
        }
        auto versionInfo = reinterpret_cast<decltype(&::curl_version_info)>(dlsym(lib.handle, "curl_version_info"));
        const curl_version_info_data* info = versionInfo ? versionInfo(CURLVERSION_NOW) : nullptr;
        if (info) lib.version = info->version_num;
    });
    return lib;
}

std::atomic<unsigned> g_faultVersion{0};
std::atomic<long> g_refusedOption{0};
std::atomic<bool> g_headerLinesFail{false};

unsigned foundVersion() {
    const unsigned faked = g_faultVersion;
    return faked ? faked : library().version;
}

// The library is there and new enough for every bound a transfer sets.
bool usable() { return library().handle && foundVersion() >= curlbase::kMinimumCurlVersion; }

// Why no transfer can run; kept per thread, since callers read it after the call.
const char* unusableText() {
    thread_local std::string text;
    const Library& lib = library();
    text = lib.handle ? curlbase::CurlVersionProblem(foundVersion()) : lib.error;
    return text.c_str();
}

// The library's own function of that name, or nullptr when the library (or the function) is missing.
template <class F>
F real(const char* name) {
    const Library& lib = library();
    return lib.handle ? reinterpret_cast<F>(dlsym(lib.handle, name)) : nullptr;
}

// fn: the library's function, or nullptr while the library can't be used.
#define CURL_LOADER_REAL(name)                                               \
    static const auto real_fn = real<decltype(&::name)>(#name);          \
    const auto fn = usable() ? real_fn : nullptr
// Releasing works whatever the version: what was made is always given back.
#define CURL_LOADER_RELEASE(name) static const auto fn = real<decltype(&::name)>(#name)

// The one argument after the option, read by its type: libcurl's option numbers carry the type in
// their range (CURLOPTTYPE_*), the same for easy and multi options.
enum class ArgKind { Long, Pointer, OffT };
ArgKind argKind(long option) {
    if (option < CURLOPTTYPE_OBJECTPOINT) return ArgKind::Long;
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) return ArgKind::OffT;
    return ArgKind::Pointer;  // object, function and blob pointers
}

// Hands an option's one variadic argument on to libcurl's own setter, read as the type its number says.
template <class Setter, class Handle, class Option>
auto forwardOption(Setter fn, Handle handle, Option option, va_list args) {
    switch (argKind(option)) {
    case ArgKind::Long: return fn(handle, option, va_arg(args, long));
    case ArgKind::OffT: return fn(handle, option, va_arg(args, curl_off_t));
    default: return fn(handle, option, va_arg(args, void*));
    }
}

std::string versionText(unsigned number) {
    return std::to_string(number >> 16) + "." + std::to_string((number >> 8) & 0xff) + "." +
           std::to_string(number & 0xff);
}

}  // namespace

std::string curlbase::CurlVersionProblem(unsigned versionNumber) {
    if (versionNumber >= kMinimumCurlVersion) return "";
    return "libcurl " + versionText(versionNumber) + " is too old: " + versionText(kMinimumCurlVersion) +
           " or later is needed";
}

void curlbase::SetLoaderFaultsForTesting(const LoaderFaults& faults) {
    g_faultVersion = faults.version;
    g_refusedOption = faults.refusedOption;
    g_headerLinesFail = faults.headerLinesFail;
}

extern "C" {

CURLcode curl_global_init(long flags) {
    CURL_LOADER_REAL(curl_global_init);
    return fn ? fn(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    CURL_LOADER_REAL(curl_easy_init);
    return fn ? fn() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    CURL_LOADER_REAL(curl_easy_setopt);
    if (!fn) return CURLE_FAILED_INIT;
    if (option == g_refusedOption) return CURLE_UNKNOWN_OPTION;
    va_list args;
    va_start(args, option);
    const CURLcode code = forwardOption(fn, curl, option, args);
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL* curl) {
    CURL_LOADER_REAL(curl_easy_perform);
    return fn ? fn(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
    CURL_LOADER_RELEASE(curl_easy_cleanup);
    if (fn && curl) fn(curl);
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    CURL_LOADER_REAL(curl_easy_getinfo);
    if (!fn) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* result = va_arg(args, void*);  // every kind of info is returned through a pointer
    va_end(args);
    return fn(curl, info, result);
}

const char* curl_easy_strerror(CURLcode code) {
    CURL_LOADER_REAL(curl_easy_strerror);
    return fn ? fn(code) : unusableText();
}

curl_mime* curl_mime_init(CURL* easy) {
    CURL_LOADER_REAL(curl_mime_init);
    return fn ? fn(easy) : nullptr;
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
    CURL_LOADER_REAL(curl_mime_addpart);
    return fn ? fn(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name) {
    CURL_LOADER_REAL(curl_mime_name);
    return fn ? fn(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
    CURL_LOADER_REAL(curl_mime_data);
    return fn ? fn(part, data, size) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* part, const char* filename) {
    CURL_LOADER_REAL(curl_mime_filename);
    return fn ? fn(part, filename) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* mimetype) {
    CURL_LOADER_REAL(curl_mime_type);
    return fn ? fn(part, mimetype) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data_cb(curl_mimepart* part, curl_off_t datasize, curl_read_callback readfunc,
                           curl_seek_callback seekfunc, curl_free_callback freefunc, void* arg) {
    CURL_LOADER_REAL(curl_mime_data_cb);
    return fn ? fn(part, datasize, readfunc, seekfunc, freefunc, arg) : CURLE_FAILED_INIT;
}

void curl_mime_free(curl_mime* mime) {
    CURL_LOADER_RELEASE(curl_mime_free);
    if (fn && mime) fn(mime);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    CURL_LOADER_REAL(curl_slist_append);
    return fn && !g_headerLinesFail ? fn(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    CURL_LOADER_RELEASE(curl_slist_free_all);
    if (fn && list) fn(list);
}

CURLM* curl_multi_init(void) {
    CURL_LOADER_REAL(curl_multi_init);
    return fn ? fn() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    CURL_LOADER_REAL(curl_multi_add_handle);
    return fn ? fn(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    CURL_LOADER_RELEASE(curl_multi_remove_handle);
    return fn ? fn(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    CURL_LOADER_RELEASE(curl_multi_cleanup);
    return fn ? fn(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
    CURL_LOADER_REAL(curl_multi_info_read);
    if (fn) return fn(multi, queued);
    if (queued) *queued = 0;
    return nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    CURL_LOADER_REAL(curl_multi_setopt);
    if (!fn) return CURLM_BAD_HANDLE;
    va_list args;
    va_start(args, option);
    const CURLMcode code = forwardOption(fn, multi, option, args);
    va_end(args);
    return code;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running) {
    CURL_LOADER_REAL(curl_multi_socket_action);
    return fn ? fn(multi, socket, events, running) : CURLM_BAD_HANDLE;
}

}  // extern "C"
