// A program on the framework alone, built with the test seams in and with them out: it opens one
// window and quits with exit code 3 when that window closes or 5 s after it opened. Only the seams can
// end it otherwise (the first-paint report ends it with 0) or make it answer on standard output.
#include <memory>

#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/System.h"
#include "framework/Window.h"

namespace {

constexpr int kOwnExitCode = 3;

class ProbeWindow : public Window {
public:
    void Event_Close() override { Quit(kOwnExitCode); }
};

class ProbeApplication : public Application {
public:
    ProbeApplication() : Application(1, 0, 0) {}

    void Event_Open() override {
        window_ = std::make_shared<ProbeWindow>();
        window_->Constructor();
        window_->SetTitle("Probe");
        auto& timer = window_->AddControl<Timer>("timQuit");
        timer.SetMode(1);
        timer.SetPeriod(5000);
        timer.Action = [](Timer&) { Quit(kOwnExitCode); };
        window_->Show();
    }

private:
    std::shared_ptr<ProbeWindow> window_;
};

}  // namespace

int main(int argc, char** argv) {
    RunFrameworkInitialization(argc, argv, [] { RegisterApplication(std::make_shared<ProbeApplication>()); });
    return RuntimeRun();
}
