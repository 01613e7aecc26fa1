#pragma once
// Program identity.
#include <string>

namespace mProgramInfo {
std::string GETpProductAddress();
std::string GETpProgramBuild();
std::string GETpProgramName();
std::string GETpProgramSubName();
// Built afresh from the application's version numbers on every call ("2.1.0") and kept as the
// module's version value.
std::string GETpProgramVersion();
}  // namespace mProgramInfo

// The maker's built-in addresses.
namespace MakerInfo {
extern const char* const kProductAddress;     // the maker's web site
extern const char* const kSupportForum;       // the support forum page
extern const char* const kSupportEmail;       // the support e-mail address
extern const char* const kCopyrightNotice;    // the About window's copyright line
}  // namespace MakerInfo
