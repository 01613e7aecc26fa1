// The update check started by the main window, and the installation text shown after a download.
#include <memory>

#include "framework/Text.h"
#include "shell/mCodebaseStd.h"
#include "shell/mProgramInfo.h"
#include "update/cAutoUpdate.h"

namespace mCodebaseStd {

void sCheckForUpdates(Window& w) {
    // A download that starts keeps the checker alive through its progress window.
    auto updater = std::make_shared<cAutoUpdate>();
    updater->sCheckVersion(w, "kestrune_osx");
}

void sUpdateMessage() {
    const std::string cr = Chr(13);
    const std::string name = mProgramInfo::GETpProgramName();
    std::string text = "SOFTWARE UPDATE ..." + cr + cr;
    text += "Thank-you for Choosing " + name + " from Dravonel." + cr + cr;
    text += "To Install the Update, Please Read the Following:" + cr + cr;
    text += "1. Extract the Program Folder from the Compressed Download" + cr;
    text += "2. Drag the " + name + " Application FROM the Download Folder ..." + cr;
    text += "3. Drop the Application INTO your EXISTING Program Folder" + cr + cr;
    text += std::string("Support Forum:  ") + MakerInfo::kSupportForum;
    sDisplayInformationMessage(text);
}

}  // namespace mCodebaseStd
