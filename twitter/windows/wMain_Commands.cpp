// The main window's commands: Help menu, File > New, the side picture and the update timer.
#include "framework/System.h"
#include "shell/mCodebaseStd.h"
#include "shell/mProgramInfo.h"
#include "shell/wAbout.h"
#include "twitter/windows/wMain.h"

void wMain::AddMenuHandlers() {
    AddMenuHandler("HelpAbout", [this] { return HelpAbout_Action(); });
    AddMenuHandler("HelpSendFeedback", [this] { return HelpSendFeedback_Action(); });
    AddMenuHandler("HelpVisitOurWebsite", [this] { return HelpVisitOurWebsite_Action(); });
    AddMenuHandler("FileNew", [this] { return FileNew_Action(); });
}

bool wMain::HelpAbout_Action() {
    wAbout::Instance()->Show();
    return true;
}

bool wMain::HelpSendFeedback_Action() {
    ShowURL(MakerInfo::kSupportForum);
    return true;
}

bool wMain::HelpVisitOurWebsite_Action() {
    ShowURL(mProgramInfo::GETpProductAddress());
    return true;
}

// Nothing to do for New: left unhandled on purpose.
bool wMain::FileNew_Action() { return false; }

void wMain::can1_DoubleClick(Canvas&, int, int) { ShowURL(MakerInfo::kProductAddress); }

void wMain::timCheckUpdates_Action(Timer&) { mCodebaseStd::sCheckForUpdates(*this); }
