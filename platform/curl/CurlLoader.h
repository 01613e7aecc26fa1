#pragma once
// Inside the platform only: the libcurl that is opened at run time (CurlLoader.cpp), below the kit and the framework.
#include <string>

namespace curlbase {
// The oldest libcurl that applies every bound of a transfer (CURLOPT_PROTOCOLS_STR came with 7.85.0),
// as libcurl numbers its versions: 0xXXYYZZ.
constexpr unsigned kMinimumCurlVersion = 0x075500;
// "" when a libcurl of this version can be used; else why not, naming the version found and the one needed.
std::string CurlVersionProblem(unsigned versionNumber);

// Tests only: faults of the opened library. All zero (the default) is the library as it is.
struct LoaderFaults {
    unsigned version = 0;      // taken as the library's version number when not 0
    long refusedOption = 0;    // curl_easy_setopt refuses this option when not 0
    bool headerLinesFail = false;  // curl_slist_append gives nothing
};
void SetLoaderFaultsForTesting(const LoaderFaults& faults);
}  // namespace curlbase
