// The application object, the start of a run and the start-up sequence.
#include "shell/Kestrune.h"

#include <exception>

#include "framework/Files.h"
#include "framework/Picture.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "shell/AppSettings.h"
#include "shell/FileTypes.h"
#include "shell/WindowBuild.h"
#include "shell/mCodebaseStd.h"
#include "shell/mMenu.h"
#include "twitter/CredentialsFile.h"
#include "twitter/OAuthUtil.h"
#include "twitter/windows/wAuthorise.h"
#include "twitter/windows/wMain.h"

#ifndef KESTRUNE_VERSION_MAJOR
#error "KESTRUNE_VERSION_MAJOR/MINOR/BUG come from the project version (CMake)"
#endif

Kestrune::Kestrune() : Application(KESTRUNE_VERSION_MAJOR, KESTRUNE_VERSION_MINOR, KESTRUNE_VERSION_BUG) {
    const AppSettings::Values& settings = AppSettings::Current();
    pConsumerSecret = settings.consumerSecret;
    pConsumerKey = settings.consumerKey;
    pTwitpicAPIKey = settings.twitPicApiKey;
}

bool Kestrune::Event_UnhandledException(RuntimeException& error) {
    mCodebaseStd::sDisplayWarningMessage("Error: 1999" + EndOfLine + "An Unhandled Exception Occurred ..." +
                                         EndOfLine + Uppercase(Str(error)));
    return false;
}

void Kestrune::Event_Open() { sStartup(); }

void Kestrune::sStartup() {
    // The letter first: the cache's warnings read it.
    mCodebaseStd::sSetPlatformVariable();
    mCodebaseStd::sSetFileNameConstants();
    // A failed set-up has asked to quit; the quit takes effect when the event loop gets control.
    mCodebaseStd::sSetupLocalCache();

    // Set in both branches: the authorisation window needs them too.
    OAuthUtil::gConsumer_Key = pConsumerKey;
    OAuthUtil::gConsumer_Secret = pConsumerSecret;
    OAuthUtil::gTwitPic_Api_Key = pTwitpicAPIKey;

    if (CredentialsFile::Exists()) {
        CredentialsFile::Read();
        // Before the main window: its Open event shows the name.
        pTwitUserName = OAuthUtil::gScreen_Name;
        NewWindow<wMain>()->Show();
    } else {
        Beep();
        wAuthorise::Instance()->Show();
    }
}

Kestrune& App() {
    auto app = std::dynamic_pointer_cast<Kestrune>(RegisteredApplication());
    if (!app) throw NilObjectException("No application object is registered");
    return *app;
}

namespace {
// The picture of as_vert, once loaded; released with the other module globals when the run is over.
std::shared_ptr<Picture> g_asVert;
}  // namespace

std::shared_ptr<Picture> as_vert() {
    if (!g_asVert) {
        if (std::shared_ptr<FolderItem> resources = ApplicationResourcesFolder())
            g_asVert = resources->Child("as_vert.png")->OpenAsPicture();
    }
    return g_asVert;
}

int Main(int argc, char** argv) {
    int code = 1;
    try {
        RunFrameworkInitialization(argc, argv, Startup);
        code = RuntimeRun();
    } catch (...) {
        HandleUnhandledException(std::current_exception());
    }
    // A picture is Qt's: it goes before the Qt application does.
    g_asVert.reset();
    RuntimeShutdown();
    return code;
}

void Startup() {
    // The kit is linked into the program: there are no plug-in entry points to bind.
    InitFileTypes();
    NewAppInstance();
    ApplicationAddMenuHandlers();
}

void InitFileTypes() { FileTypes::Initialize(); }

void NewAppInstance() {
    auto app = std::make_shared<Kestrune>();
    // Before registration: the application's first windows find the bar in place.
    app->SetMenuBar(mMenu::Instance());
    RegisterApplication(app);
}

// The application handles no menu command; the handlers belong to the main window.
void ApplicationAddMenuHandlers() {}
