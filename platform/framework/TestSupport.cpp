// Test seams: offscreen application, recordings and preset answers.
#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "Clock.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FrameworkInternal.h"
#include "Menu.h"
#include "QtAccess.h"
#include "Window.h"
#include "Recorder.h"

namespace fwinternal {

Recorder& recorder() {
    static Recorder r;
    return r;
}

void recordDialog(const fwtest::ShownDialog& shown) {
    recorder().dialogs.push_back(shown);
    // Copy: the hook may replace itself.
    auto hook = recorder().dialogHook;
    if (hook) hook(shown);
}

}  // namespace fwinternal

namespace fwtest {

using fwinternal::recorder;

void InitTestApplication() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // QApplication keeps references to argc/argv for its whole life.
        static int argc = 1;
        static char name[] = "Kestrune";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        app->setApplicationName("Kestrune");
        app->setQuitOnLastWindowClosed(false);
    }
    EnableTestMode();
}

void EnableTestMode() { recorder().testMode = true; }

void Reset() {
    auto& r = recorder();
    bool mode = r.testMode;
    r = fwinternal::Recorder{};
    r.testMode = mode;
}

const std::vector<ShownDialog>& ShownDialogs() { return recorder().dialogs; }
void SetNextAnswer(Answer answer) { recorder().nextAnswer = answer; }
void SetNextFile(std::shared_ptr<FolderItem> file) { recorder().nextFile = std::move(file); }
void SetDialogHook(std::function<void(const ShownDialog&)> hook) { recorder().dialogHook = std::move(hook); }

const std::vector<std::string>& ShownURLs() { return recorder().urls; }
int BeepCount() { return recorder().beeps; }
const std::vector<int>& QuitRequests() { return recorder().quits; }
const std::vector<std::string>& SystemLog() { return recorder().systemLog; }
const std::vector<std::string>& DockEvents() { return recorder().dockEvents; }

void SetClock(std::optional<double> secondsSince1970) { fwinternal::clockOverride() = secondsSince1970; }

void TypeText(Control& textArea, const std::string& text) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(fwqt::widgetOf(textArea))) edit->insertPlainText(QString::fromStdString(text));
}

void DoubleClick(Control& control, int x, int y) {
    QWidget* w = fwqt::widgetOf(control);
    if (!w) return;
    QPointF local(x, y);
    QMouseEvent press(QEvent::MouseButtonPress, local, w->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, w->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &dbl);
    QMouseEvent release2(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release2);
}

bool ChooseMenuItem(const std::string& itemName) {
    QString name = QString::fromStdString(itemName);
    auto front = FrontWindow();
    if (QWidget* w = front ? fwqt::widgetOf(*front) : nullptr) {
        for (QAction* action : w->findChildren<QAction*>(name)) {
            if (action->menu() || action->isSeparator()) continue;
            action->trigger();
            return true;
        }
    }
    // No bar on a window: the application's model.
    std::shared_ptr<MenuBar> bar = front ? front->MenuBar() : nullptr;
    if (!bar)
        if (auto app = RegisteredApplication()) bar = app->MenuBar();
    auto item = bar ? bar->Lookup(itemName) : nullptr;
    if (!item || item->IsSeparator() || item->Count() > 0) return false;
    if (item->Enabled()) fwinternal::dispatchMenuItem(item);
    return true;
}

void ClickCloseBox(Window& window) {
    if (QWidget* w = fwqt::widgetOf(window)) w->close();
}

namespace {
void describeMenu(QMenu* menu, const std::string& indent, std::string& out) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out += indent + "-\n";
            continue;
        }
        out += indent + action->text().toStdString();
        QString keys = action->shortcut().toString(QKeySequence::PortableText);
        if (!keys.isEmpty()) out += "\t" + keys.toStdString();
        out += "\n";
        if (action->menu()) describeMenu(action->menu(), indent + "  ", out);
    }
}
}  // namespace

std::string DescribeMenuBar(const Window& window) {
    auto* main = qobject_cast<QMainWindow*>(fwqt::widgetOf(window));
    if (!main) return "";
    auto* bar = qobject_cast<QMenuBar*>(main->menuWidget());
    if (!bar) return "";
    std::string out;
    for (QAction* action : bar->actions()) {
        out += action->text().toStdString() + "\n";
        if (action->menu()) describeMenu(action->menu(), "  ", out);
    }
    return out;
}

void Focus(Control& control) {
    QWidget* w = fwqt::widgetOf(control);
    if (!w) return;
    w->window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    WaitUntil([w] { return QApplication::focusWidget() == w && w->hasFocus(); }, 5000);
}

void PressReturn() {
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(target, &press);
    // The press may have closed the window: ask again who has the focus.
    if (QWidget* now = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(now, &release);
    }
}

void SelectAll(Control& textArea) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(fwqt::widgetOf(textArea))) edit->selectAll();
}

bool SelectionShows(Control& textArea) {
    auto* edit = qobject_cast<QPlainTextEdit*>(fwqt::widgetOf(textArea));
    if (!edit) return false;
    const QTextCursor selected = edit->textCursor();
    QTextCursor unselected = selected;
    unselected.clearSelection();
    // Each drawing right after setting the cursor: a blinking cursor is in the same phase in both.
    edit->setTextCursor(selected);
    const QImage withSelection = edit->grab().toImage();
    edit->setTextCursor(unselected);
    const QImage withoutSelection = edit->grab().toImage();
    edit->setTextCursor(selected);
    return withSelection != withoutSelection;
}

int PaintsDuring(Control& control, const std::function<void()>& during) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    QWidget* widget = fwqt::widgetOf(control);
    if (widget) widget->installEventFilter(&counter);
    during();
    if (widget) widget->removeEventFilter(&counter);
    return counter.paints;
}

namespace {
// A label's text broken into the lines it shows.
std::vector<std::string> shownLines(const QLabel& label) {
    std::vector<std::string> lines;
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    const qreal width = label.contentsRect().width();
    for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString text = paragraph.mid(line.textStart(), line.textLength());
            // A break swallows the blanks it falls on.
            if (line.textStart() + line.textLength() < paragraph.size())
                while (text.endsWith(QLatin1Char(' '))) text.chop(1);
            lines.push_back(text.toStdString());
        }
        layout.endLayout();
    }
    return lines;
}
}  // namespace

MessageBoxView ViewMessageBox(const ShownDialog& shown) {
    MessageDialog dialog;
    dialog.Icon = shown.icon;
    dialog.Title = shown.title;
    dialog.Message = shown.message;
    dialog.Explanation = shown.explanation;
    dialog.ActionButton.Caption = shown.actionCaption;
    dialog.CancelButton.Caption = shown.cancelCaption;
    dialog.CancelButton.Visible = shown.cancelVisible;

    QMessageBox box;
    fwinternal::fillMessageBox(box, dialog, nullptr);
    box.show();  // the box takes its size when shown
    box.layout()->activate();
    MessageBoxView view;
    auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* explanation = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (message && explanation) {
        view.plainText = message->textFormat() == Qt::PlainText && explanation->textFormat() == Qt::PlainText;
        view.explanationLines = shownLines(*explanation);
    }
    box.hide();
    return view;
}

// Both run a real inner event loop, as a modal dialog does, so deferred deletions wait for the loop
// that posted them exactly as they do in the program.
void ProcessEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(std::max(0, milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    if (done()) return true;
    QDeadlineTimer deadline(timeoutMilliseconds);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired()) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return done();
}

}  // namespace fwtest
