// The posting benchmark's reference: libcurl in a process of its own, a new easy handle for each post.
// Each line on standard input is a signed status-update URL; it is sent as the program sends it (POST,
// the same two header lines, the reply kept in memory), and the post's time in ms is written as one
// line ("error ..." when it failed). libcurl is linked, so it is loaded before the first post.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

size_t keep(char* data, size_t size, size_t count, void* reply) {
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

// One post; the HTTP status, or -1 when the transfer failed.
long post(const std::string& url) {
    CURL* h = curl_easy_init();
    if (!h) return -1;
    curl_slist* headers = curl_slist_append(nullptr, "application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "");
    std::string reply;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "POST");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    long status = -1;
    if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    return status;
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string url;
    while (std::getline(std::cin, url)) {
        const auto start = std::chrono::steady_clock::now();
        const long status = post(url);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (status == 200) std::printf("%.3f\n", ms);
        else std::printf("error: HTTP status %ld\n", status);
        std::fflush(stdout);
    }
    curl_global_cleanup();
    return 0;
}
