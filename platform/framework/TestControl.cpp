// The test-control seam. End-to-end tests start the real program with KESTRUNE_TEST_CONTROL=1 and talk
// to it through its standard streams, one line per command and one line per answer:
//
//   ping                                   -> pong
//   windows                                -> ok[\t<title>]...        open windows, front to back
//   label <window title>|<control>         -> ok\t<text>
//   set-text <window title>|<control>|<text>   (TextArea; the text escaped as below)  -> ok
//   push <window title>|<control>              (PushButton) -> ok
//   close <window title>                   -> ok
//   menu <item name>                       -> ok
//   next-file <path>                       -> ok   the next open or save dialog returns this file
//   answer action|cancel                   -> ok   the next message dialog's answer
//   anything else                          -> error unknown command
//
// Failures answer "error <why>". Whenever a dialog is shown (dialogs never block in this mode) a line
// "dialog\t<icon>\t<message>\t<explanation>" appears, or "file-dialog\t<kind>\t<prompt>" for an open or
// save dialog. Texts in answers and dialog lines are escaped as TestControlText.h says. A web view's
// profile and the Qt application report their end with "destroyed\tweb profile" and
// "destroyed\tapplication" as it happens.
//
// KESTRUNE_TEST_HIDE_SHARE_CONTEXT_SETTER=1 hides Qt GUI's setter of the global GL share context from
// the web view (see TestControl.h).
#include "TestControl.h"

#if KESTRUNE_TEST_SEAMS

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <exception>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "Controls.h"
#include "Files.h"
#include "TestControlText.h"
#include "TestSupport.h"
#include "Window.h"

namespace {

bool g_started = false;

void say(const std::string& line) {
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void reportDialog(const fwtest::ShownDialog& shown) {
    if (shown.kind == "message")
        say("dialog\t" + std::to_string(shown.icon) + "\t" + testcontrol::Escape(shown.message) + "\t" +
            testcontrol::Escape(shown.explanation));
    else
        say("file-dialog\t" + shown.kind + "\t" + testcontrol::Escape(shown.prompt));
}

std::shared_ptr<Window> windowTitled(const std::string& title) {
    for (auto& w : OpenWindows())
        if (w->Title() == title) return w;
    return nullptr;
}

// "a|b|c" split into at most `parts` fields; the last one keeps any further '|'.
std::vector<std::string> fields(const std::string& text, size_t parts) {
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < parts) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) break;
        out.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

template <class T>
T* controlOf(const std::string& argument, size_t parts, std::vector<std::string>& f, std::string& error) {
    f = fields(argument, parts);
    if (f.size() < parts) {
        error = "error expected " + std::to_string(parts) + " fields";
        return nullptr;
    }
    auto window = windowTitled(f[0]);
    if (!window) {
        error = "error no window titled " + f[0];
        return nullptr;
    }
    T* control = window->ControlByName<T>(f[1]);
    if (!control) error = "error no such control " + f[1];
    return control;
}

std::string run(const std::string& line) {
    size_t blank = line.find(' ');
    std::string command = line.substr(0, blank);
    std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
    std::vector<std::string> f;
    std::string error;

    if (command == "ping") return "pong";
    if (command == "windows") {
        std::string out = "ok";
        for (auto& w : OpenWindows()) out += "\t" + testcontrol::Escape(w->Title());
        return out;
    }
    if (command == "label") {
        auto* label = controlOf<Label>(argument, 2, f, error);
        return label ? "ok\t" + testcontrol::Escape(label->Text()) : error;
    }
    if (command == "set-text") {
        auto* area = controlOf<TextArea>(argument, 3, f, error);
        if (!area) return error;
        area->SetText(testcontrol::Unescape(f[2]));
        return "ok";
    }
    if (command == "push") {
        auto* button = controlOf<PushButton>(argument, 2, f, error);
        if (!button) return error;
        button->Push();
        return "ok";
    }
    if (command == "close") {
        auto window = windowTitled(argument);
        if (!window) return "error no window titled " + argument;
        window->Close();
        return "ok";
    }
    if (command == "menu") return fwtest::ChooseMenuItem(argument) ? "ok" : "error no menu item " + argument;
    if (command == "next-file") {
        if (argument.empty() || argument[0] != '/') return "error expected an absolute path";
        fwtest::SetNextFile(std::make_shared<FolderItem>(argument));
        return "ok";
    }
    if (command == "answer") {
        if (argument == "action") fwtest::SetNextAnswer(fwtest::Answer::Action);
        else if (argument == "cancel") fwtest::SetNextAnswer(fwtest::Answer::Cancel);
        else return "error expected action or cancel";
        return "ok";
    }
    return "error unknown command";
}

struct Reader {
    QSocketNotifier* notifier = nullptr;
    std::string pending;
    bool busy = false;  // a command's handler may run the event loop; its lines wait their turn

    void readable() {
        char buffer[4096];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The driver went away: nothing more will come.
            notifier->setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<size_t>(n));
        if (busy) return;
        busy = true;
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            // Commands run handlers of the program; the answer comes after them.
            std::string answer;
            try {
                answer = run(line);
            } catch (const std::exception& e) {
                answer = std::string("error ") + e.what();
            }
            say(answer);
        }
        busy = false;
    }
};

}  // namespace

namespace fwinternal {

void StartTestControl() {
    const char* on = std::getenv("KESTRUNE_TEST_CONTROL");
    if (g_started || !on || std::strcmp(on, "1") != 0 || !QCoreApplication::instance()) return;
    g_started = true;
    fwtest::EnableTestMode();
    fwtest::SetDialogHook(reportDialog);
    ReportDestruction(QCoreApplication::instance(), "application");
    static Reader reader;
    reader.notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(reader.notifier, &QSocketNotifier::activated, [] { reader.readable(); });
}

void ReportDestruction(QObject* object, const char* what) {
    if (!g_started || !object) return;
    const std::string line = std::string("destroyed\t") + what;
    QObject::connect(object, &QObject::destroyed, [line] { say(line); });
}

bool ShareContextSetterHidden() {
    const char* on = std::getenv("KESTRUNE_TEST_HIDE_SHARE_CONTEXT_SETTER");
    return on && std::strcmp(on, "1") == 0;
}

}  // namespace fwinternal

#else

namespace fwinternal {
// Built without the test seams: the variables mean nothing here.
void StartTestControl() {}
void ReportDestruction(QObject*, const char*) {}
bool ShareContextSetterHidden() { return false; }
}  // namespace fwinternal

#endif
