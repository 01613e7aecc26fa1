#pragma once
#include <memory>

#include "framework/Controls.h"
#include "framework/Window.h"

class cAutoUpdate;

class wAutoUpdate : public Window {
public:
    // The one progress window: the open one, or a new one built (and shown) now.
    static std::shared_ptr<wAutoUpdate> Instance();

    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;
    void Event_Close() override;

    ProgressBar& pbDownload() const;
    Label& stTitle() const;
    Label& stProgress() const;
    PushButton& btnCancel() const;

    void btnCancel_Action(PushButton& sender);
    void Associate(std::shared_ptr<cAutoUpdate> updater);

protected:
    std::shared_ptr<cAutoUpdate> Updater;

private:
    void CreateControls0();
};
