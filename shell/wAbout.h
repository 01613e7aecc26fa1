#pragma once
#include <memory>
#include <string>

#include "framework/Controls.h"
#include "framework/Window.h"

class wAbout : public Window {
public:
    // The one About window: the open one, or a new one built now.
    static std::shared_ptr<wAbout> Instance();

    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;
    void Event_Close() override;

    Label& sttCopyright() const;
    Label& sttVersion() const;
    Label& sttProgramSubName() const;
    Label& sttProgramName() const;
    Label& sttARR() const;

private:
    void CreateControls0();
    void sGetWindowPosition();
    void sSetWindowPosition();
    std::string pWindowName = "About";
};
