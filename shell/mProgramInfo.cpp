// Program identity and the maker's built-in addresses.
#include "shell/mProgramInfo.h"

#include "framework/Text.h"
#include "shell/Kestrune.h"

namespace MakerInfo {
const char* const kProductAddress = "http://www.dravonel.example/kestrune/";
const char* const kSupportForum = "http://forum.dravonel.example/kestrune/";
const char* const kSupportEmail = "support@dravonel.example";
const char* const kCopyrightNotice = "\xC2\xA9 2011 Dravonel";
}  // namespace MakerInfo

namespace mProgramInfo {
namespace {
// Copies the product address constant into a string during static initialisation.
const std::string pProductAddress = MakerInfo::kProductAddress;
// Shown last in the About window's version line, after the platform word.
const std::string pProgramBuild = "160211_2300";
const std::string pProgramName = "Kestrune";
const std::string pProgramSubName = "Raza Rodorad Ozizid Ezedor";
std::string pProgramVersion;  // the text last built by GETpProgramVersion
}  // namespace

std::string GETpProductAddress() { return pProductAddress; }
std::string GETpProgramBuild() { return pProgramBuild; }
std::string GETpProgramName() { return pProgramName; }
std::string GETpProgramSubName() { return pProgramSubName; }

// Reads App(), so it may only be called once the application object exists; each call rebuilds and
// overwrites the stored text, so versions 2, 1, 0 give "2.1.0".
std::string GETpProgramVersion() {
    Kestrune& app = App();
    pProgramVersion = Str(app.MajorVersion()) + "." + Str(app.MinorVersion()) + "." + Str(app.BugVersion());
    return pProgramVersion;
}
}  // namespace mProgramInfo
