#pragma once
// The application object.
#include <memory>
#include <string>

#include "framework/Application.h"

class Picture;

class Kestrune : public Application {
public:
    Kestrune();
    std::string pTwitUserName;
    std::string pTrailer = "[via Kestrune]";
    std::string pConsumerSecret;
    std::string pConsumerKey;
    std::string pTwitpicAPIKey;

    bool Event_UnhandledException(RuntimeException& error) override;
    void Event_Open() override;

private:
    void sStartup();
};

// The registered application object.
Kestrune& App();
// The project picture "as_vert.png" of the resources folder, loaded once; nil when missing.
std::shared_ptr<Picture> as_vert();

// The entry of a run (the framework initialisation with Startup, then the event loop).
int Main(int argc, char** argv);
// Framework initialisation callback: file types, application object, menu bar.
void Startup();
void InitFileTypes();
void NewAppInstance();
void ApplicationAddMenuHandlers();
