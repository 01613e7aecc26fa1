#pragma once
// Modal dialogs. Under test (see TestSupport.h) they record what they showed and take preset answers.
#include <memory>
#include <string>

class FolderItem;
class Window;

struct MessageDialogButton {
    std::string Caption;
    bool Visible = true;
};

class MessageDialog {
public:
    MessageDialog();
    // 0 note, 1 caution, 2 stop, 3 question.
    int Icon = 0;
    std::string Title;
    std::string Message;
    std::string Explanation;
    MessageDialogButton ActionButton;       // "OK", visible
    MessageDialogButton CancelButton;       // "Cancel", hidden
    MessageDialogButton AlternateActionButton;  // hidden
    // Block until the user presses a button; return that button.
    MessageDialogButton* ShowModal();
    MessageDialogButton* ShowModalWithin(Window& parent);
};

class SaveAsDialog {
public:
    std::shared_ptr<FolderItem> InitialDirectory;
    std::string PromptText;
    std::string SuggestedFileName;
    std::string Title;
    // The chosen file, or nil when cancelled.
    std::shared_ptr<FolderItem> ShowModal();
    std::shared_ptr<FolderItem> ShowModalWithin(Window& parent);
};

// The open-file dialog filtered by the registered file types named in `filter` (names separated by
// ";", matched without regard to case). A type with no extensions admits any file. Nil when cancelled.
std::shared_ptr<FolderItem> GetOpenFolderItem(const std::string& filter);
