/*
 * Declares the authorisation window. Its controls are reached through accessors that look them up
 * by name. The timer and web view call the two public handlers. The private steps run the token
 * exchange: sSetup fetches the request token, sDisplayAPIPage waits for it and loads the page, and
 * pComplete_ and pCount_ hold the waiting state between timer ticks.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Controls.h"
#include "framework/Window.h"

class wAuthorise : public Window {
public:
    // The one authorisation window: the open one, or a new one built now.
    static std::shared_ptr<wAuthorise> Instance();

    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;
    void Event_Close() override;

    RoundRectangle& RoundRectangle1() const;
    HTMLViewer& hv() const;
    Label& sttRequestToken() const;
    Label& sttRequestTokenSecret() const;
    Label& sttAccessTokenSecret() const;
    Label& sttAccessToken() const;
    Timer& timDisplayAPIPage() const;
    Label& sttCount() const;
    Label& sttInfo() const;

    void hv_DocumentComplete(HTMLViewer& sender, const std::string& url);
    void timDisplayAPIPage_Action(Timer& sender);

    bool pComplete() const { return pComplete_; }
    int32_t pCount() const { return pCount_; }

private:
    void CreateControls0();
    void sGetWindowPosition();
    void sSetWindowPosition();
    void sSetup();
    void sDisplayAPIPage();
    std::string pWindowName = "Authorise";
    // Set once the authorisation page has been loaded and never cleared, so every later timer tick
    // does nothing.
    bool pComplete_ = false;
    int32_t pCount_ = 0;
};
