/*
 * Declares the main window: the framework's layout, control-creation and open/close hooks,
 * accessors for its controls, and handlers for those controls. Menu commands map to the four bool
 * actions, which return true when handled; FileNew returns false, so that command stays unhandled.
 * The update timer's action runs the update check against this window.
 */
#pragma once
#include <memory>
#include <string>

#include "framework/Controls.h"
#include "framework/Window.h"

class FolderItem;

class wMain : public Window {
public:
    std::shared_ptr<FolderItem> mFile;  // the picture chosen for the next update

    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;
    void Event_Open() override;
    void Event_Close() override;

    RoundRectangle& rrMessage() const;
    TextArea& txtMessage() const;
    Label& sttUserName() const;
    PushButton& PushButton1() const;
    Canvas& can1() const;
    Timer& timCheckUpdates() const;
    PushButton& pbPic() const;
    Label& sttPicPath() const;

    void txtMessage_TextChange(TextArea& sender);
    void PushButton1_Action(PushButton& sender);
    // Opens the maker's product address wherever the canvas is double-clicked; the position is
    // ignored.
    void can1_DoubleClick(Canvas& sender, int x, int y);
    void timCheckUpdates_Action(Timer& sender);
    void pbPic_Action(PushButton& sender);

    bool HelpAbout_Action();
    bool HelpSendFeedback_Action();
    bool HelpVisitOurWebsite_Action();
    bool FileNew_Action();

    static const char* const pPicPathDefault;

private:
    void CreateControls0();
    void sGetWindowPosition();
    void sSetWindowPosition();
    std::string pWindowName = "Twitter";
};
