#pragma once
// Inside the platform only: test mode and what the framework recorded under it.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

class QAccessibleInterface;

namespace fwinternal {

class MessageBox;

struct Recorder {
    bool testMode = false;
    bool showMessageBoxes = false;
    // How long a message box nobody's input opened holds off input; nullopt: as in the program.
    std::optional<int> unpromptedBoxHold = 0;
    std::vector<fwtest::ShownDialog> dialogs;
    std::optional<fwtest::Answer> nextAnswer;
    std::shared_ptr<FolderItem> nextFile;
    std::function<void(const fwtest::ShownDialog&)> dialogHook;
    std::vector<std::string> urls;
    int beeps = 0;
    std::vector<int> quits;
    std::vector<std::string> systemLog;
    std::vector<std::string> dockEvents;
    // What assistive technology was told while recording (testing/AccessibleEvents.h).
    bool recordAccessibleEvents = false;
    std::vector<fwtest::AccessibleEvent> accessibleEvents;
    std::function<void(const std::string& path)> beforeDatabaseCreate;
    std::function<void()> onSynchronousReceive;
    struct FailingWrite {
        int countdown = 0;  // the write that fails, counted from 1; 0 for none
        int error = 0;
    } failingWrite;
    int folderSyncError = 0;
    size_t downloadBlockBytes = 0;  // 0: the download's own
};

Recorder& recorder();
inline bool testMode() { return recorder().testMode; }

// Records a shown dialog and runs the test's hook.
void recordDialog(const fwtest::ShownDialog& shown);

// The element as assistive technology reads it.
fwtest::AccessibleElement accessibleElement(QAccessibleInterface* element);

// What a message box shows: read from its labels and buttons.
fwtest::MessageBoxView viewOf(const MessageBox& box);

// The quit request handling shared by Quit and RuntimeRun.
void requestQuit(int exitCode);

}  // namespace fwinternal
