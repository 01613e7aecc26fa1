// Test seams: offscreen application, recordings and preset answers.
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "Clock.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FrameworkApplication.h"
#include "FrameworkInternal.h"
#include "Menu.h"
#include "MessageBox.h"
#include "QtAccess.h"
#include "Recorder.h"
#include "TextLabel.h"
#include "Window.h"

namespace fwinternal {

namespace {
// The label's lines, each the text on it, as it draws them at its width.
std::vector<std::string> shownLines(const TextLabel& label) {
    // Copies each shown line's text in the order the label reports them; viewOf uses this for
    // explanationShown.
    std::vector<std::string> lines;
    for (const TextLabel::ShownLine& line : label.shownLines()) lines.push_back(line.text.toStdString());
    return lines;
}

// Every character of the text is on one of its lines, as it is.
bool showsTextAsIs(const TextLabel& label) {
    // Joins the drawn lines and compares them with the text after its line feeds are removed, so a
    // line feed that breaks a line still counts as shown. Rendered markup, link text or a dropped
    // character makes the two differ. Example: "a\nb" drawn as "a" and "b" joins to "ab", which
    // matches.
    QString joined;
    for (const TextLabel::ShownLine& line : label.shownLines()) joined += line.text;
    return joined == QString(label.text()).remove(QLatin1Char('\n'));
}

// As high as its lines need, and none reaching past its right edge.
bool showsAllLines(const TextLabel& label) {
    // The edge comes from the contents rect, so a line that runs into the label's margin already
    // counts as reaching past. The height is then checked against heightForWidth at the label's
    // current width.
    const qreal right = QRectF(label.contentsRect()).right();
    for (const TextLabel::ShownLine& line : label.shownLines())
        if (line.rect.right() > right) return false;
    return label.height() >= label.heightForWidth(label.width());
}

// The right edge of the label's widest line, from the box's left edge.
int textRight(const TextLabel& label, const QWidget& box) {
    // A label with no lines yields just its own left offset in the box, and qCeil rounds a
    // fractional edge up. Example: a label at x 60 whose widest line ends at 123.2 gives 60 + 124
    // = 184.
    qreal right = 0;
    for (const TextLabel::ShownLine& line : label.shownLines()) right = std::max(right, line.rect.right());
    return label.mapTo(&box, QPoint(0, 0)).x() + qCeil(right);
}

// Which of the style's message icons the box shows.
int iconCode(const MessageBox& box) {
    // The array's order defines the codes in MessageBoxView.icon: 0 information, 1 warning, 2
    // critical, 3 question.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                            QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion};
    const QPixmap shown = box.iconLabel()->pixmap();
    for (int code = 0; code < 4; ++code) {
        // Each standard icon is rendered at the shown pixmap's size and pixel ratio and compared
        // as images. An empty pixmap, or one that matches none of them, gives -1.
        const QPixmap standard = box.style()->standardIcon(icons[code], nullptr, &box)
                                     .pixmap(shown.deviceIndependentSize().toSize(), shown.devicePixelRatio());
        if (!shown.isNull() && standard.toImage() == shown.toImage()) return code;
    }
    return -1;
}
}  // namespace

fwtest::MessageBoxView viewOf(const MessageBox& box) {
    fwtest::MessageBoxView view;
    view.shown = box.isVisible();
    view.icon = iconCode(box);
    view.title = box.windowTitle().toStdString();
    const TextLabel& message = *box.messageLabel();
    const TextLabel& explanation = *box.explanationLabel();
    view.message = message.text().toStdString();
    view.explanation = explanation.text().toStdString();
    view.plainText = showsTextAsIs(message) && showsTextAsIs(explanation);
    view.messageLines = static_cast<int>(message.shownLines().size());
    view.explanationShown = shownLines(explanation);
    view.explanationLines = static_cast<int>(view.explanationShown.size());
    const QScreen* screen = box.screen();
    // Besides both labels, the box needs a screen whose available area holds its whole frame,
    // title bar included.
    view.wholeTextShows = showsAllLines(message) && showsAllLines(explanation) && screen &&
                          screen->availableGeometry().contains(box.frameGeometry());
    view.textRight = std::max(textRight(message, box), textRight(explanation, box));
    view.width = box.width();
    QList<QAbstractButton*> buttons = box.buttonBox()->buttons();
    // Buttons are sorted by their x in box coordinates, so captions list left to right whatever
    // order the button box keeps them in.
    std::sort(buttons.begin(), buttons.end(), [&](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(&box, QPoint(0, 0)).x() < b->mapTo(&box, QPoint(0, 0)).x();
    });
    // Starts true only when there are buttons and is then ANDed with each one's state, so a box
    // without buttons reports false.
    view.buttonsEnabled = !buttons.isEmpty();
    for (QAbstractButton* button : buttons) {
        view.buttonsEnabled = view.buttonsEnabled && button->isEnabled();
        view.buttons.push_back(button->text().toStdString());
        auto* push = qobject_cast<QPushButton*>(button);
        // If several buttons report isDefault, the last one in left-to-right order is kept.
        if (push && push->isDefault()) view.defaultButton = push->text().toStdString();
        if (button->hasFocus()) view.focus = button->text().toStdString();
    }
    // Focus on the box itself overrides any caption found above.
    if (QApplication::focusWidget() == &box) view.focus = "box";
    return view;
}

Recorder& recorder() {
    // A function-local static, so the whole process shares one Recorder, built on first use; Reset
    // assigns a fresh value into it.
    static Recorder r;
    return r;
}

namespace {
std::string roleName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::AlertMessage: return "alert";
        case QAccessible::StaticText: return "static text";
        case QAccessible::PushButton: return "button";
        case QAccessible::Graphic: return "graphic";
        case QAccessible::EditableText: return "editable text";
        case QAccessible::ProgressBar: return "progress bar";
        // A role without a name here is reported as its integer value.
        default: return std::to_string(static_cast<int>(role));
    }
}
}  // namespace

fwtest::AccessibleElement accessibleElement(QAccessibleInterface* element) {
    fwtest::AccessibleElement read;
    // A null or invalid interface gives the default element: empty role and texts, and hasText
    // false.
    if (!element || !element->isValid()) return read;
    read.role = roleName(element->role());
    read.name = element->text(QAccessible::Name).toStdString();
    read.description = element->text(QAccessible::Description).toStdString();
    if (QAccessibleTextInterface* text = element->textInterface()) {
        read.hasText = true;
        // Reads the text from position 0 up to characterCount, which is the whole text.
        read.text = text->text(0, text->characterCount()).toStdString();
    }
    return read;
}

void recordDialog(const fwtest::ShownDialog& shown) {
    // The dialog is stored before the hook runs, so the hook already finds it in ShownDialogs.
    recorder().dialogs.push_back(shown);
    // Copy: the hook may replace itself.
    auto hook = recorder().dialogHook;
    if (hook) hook(shown);
}

}  // namespace fwinternal

namespace fwtest {

using fwinternal::recorder;

void InitTestApplication() {
    // QT_QPA_PLATFORM is set only when it is absent, so a platform the caller chose is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) {
        // No Qt::AA_ShareOpenGLContexts, as in the program: the web view makes the shared context.
        // QApplication keeps references to argc/argv for its whole life.
        static int argc = 1;
        // The name has to live as long as argv, which points into it.
        static char name[] = "Kestrune";
        static char* argv[] = {name, nullptr};
        auto* app = new fwinternal::FrameworkApplication(argc, argv);
        app->setApplicationName("Kestrune");
        // Turned off so that closing the last window in a test does not quit the application.
        app->setQuitOnLastWindowClosed(false);
    }
    // Runs on every call, even when the application already existed.
    EnableTestMode();
}

void EnableTestMode() { recorder().testMode = true; }

// Everything returns to the Recorder's defaults, hooks and preset answers included; only test mode
// survives.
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
bool HasGlobalShareContext() { return QOpenGLContext::globalShareContext() != nullptr; }
void SetBeforeDatabaseCreate(std::function<void(const std::string&)> hook) {
    recorder().beforeDatabaseCreate = std::move(hook);
}

void SetOnSynchronousReceive(std::function<void()> hook) { recorder().onSynchronousReceive = std::move(hook); }
void FailWrite(int nth, int error) { recorder().failingWrite = {nth, error}; }
void FailFolderSync(int error) { recorder().folderSyncError = error; }
void SetDownloadBlockBytes(size_t bytes) { recorder().downloadBlockBytes = bytes; }

const std::vector<std::string>& ShownURLs() { return recorder().urls; }
int BeepCount() { return recorder().beeps; }
const std::vector<int>& QuitRequests() { return recorder().quits; }
const std::vector<std::string>& SystemLog() { return recorder().systemLog; }
const std::vector<std::string>& DockEvents() { return recorder().dockEvents; }

void SetClock(std::optional<double> secondsSince1970) { fwinternal::clockOverride() = secondsSince1970; }

void TypeText(Control& textArea, const std::string& text) {
    // Only a QPlainTextEdit takes the text, inserted at its cursor; any other control is left
    // alone.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(fwqt::widgetOf(textArea))) edit->insertPlainText(QString::fromStdString(text));
}

void DoubleClick(Control& control, int x, int y) {
    QWidget* w = fwqt::widgetOf(control);
    if (!w) return;
    QPointF local(x, y);
    // The four events are sent synchronously in the order Qt delivers a real double click: press,
    // release, double-click, release. Positions are local to the widget, and the global position
    // comes from mapToGlobal.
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
        // Looks first for QAction children whose object name equals the item name; the first match
        // that is neither a submenu nor a separator is triggered.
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
    // A submenu, a separator or an unknown name gives false. A disabled item found here still
    // returns true, but nothing is dispatched.
    if (!item || item->IsSeparator() || item->Count() > 0) return false;
    if (item->Enabled()) fwinternal::dispatchMenuItem(item);
    return true;
}

void ClickCloseBox(Window& window) {
    // close() sends the widget a close event, as the window's close box does.
    if (QWidget* w = fwqt::widgetOf(window)) w->close();
}

namespace {
// Each nesting level adds two blanks to the indent. Shortcuts use PortableText, so the key names
// do not depend on the platform.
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
    // Only a QMainWindow whose menu widget is a QMenuBar is described; anything else gives "".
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
    // The window is activated before the widget asks for focus.
    w->window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    // Waits up to 5000 ms for Qt to report the widget as focused. The wait's result is ignored, so
    // Focus can return without the focus.
    WaitUntil([w] { return QApplication::focusWidget() == w && w->hasFocus(); }, 5000);
}

void PressReturn() {
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    // Return carries the text "\r", as Qt's key events for that key do.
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
    // The grab with the selection and the grab without it differ only in the cursor's selection.
    unselected.clearSelection();
    // Each drawing right after setting the cursor: a blinking cursor is in the same phase in both.
    edit->setTextCursor(selected);
    const QImage withSelection = edit->grab().toImage();
    edit->setTextCursor(unselected);
    const QImage withoutSelection = edit->grab().toImage();
    // Restoring the selected cursor leaves the text area as the caller had it.
    edit->setTextCursor(selected);
    return withSelection != withoutSelection;
}

int PaintsDuring(Control& control, const std::function<void()>& during) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            // Returning false lets every paint through; the filter only counts.
            return false;
        }
    } counter;
    QWidget* widget = fwqt::widgetOf(control);
    if (widget) widget->installEventFilter(&counter);
    during();
    // The filter comes off before the stack-allocated counter is destroyed. When there is no
    // widget, `during` still runs and the result is 0.
    if (widget) widget->removeEventFilter(&counter);
    return counter.paints;
}

void ShowMessageBoxes(bool on) { recorder().showMessageBoxes = on; }
void SetUnpromptedBoxHold(std::optional<int> milliseconds) { recorder().unpromptedBoxHold = milliseconds; }

MessageBoxView OpenMessageBox() {
    // Only a MessageBox that is the active modal widget counts. Any other modal widget, or none,
    // gives a view with shown false.
    auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget());
    return box ? fwinternal::viewOf(*box) : MessageBoxView{};
}

namespace {
void readAccessible(QAccessibleInterface* element, std::vector<AccessibleElement>& into) {
    if (!element || !element->isValid()) return;
    into.push_back(fwinternal::accessibleElement(element));
    // Each element comes before its children (depth first). An invalid child is skipped along with
    // everything under it.
    for (int i = 0; i < element->childCount(); ++i) readAccessible(element->child(i), into);
}
}  // namespace

std::vector<AccessibleElement> MessageBoxAccessibility() {
    std::vector<AccessibleElement> elements;
    if (auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget()))
        readAccessible(QAccessible::queryAccessibleInterface(box), elements);
    return elements;
}

AccessibleElement AccessibleOf(const Control& control) {
    QWidget* widget = fwqt::widgetOf(control);
    return widget ? fwinternal::accessibleElement(QAccessible::queryAccessibleInterface(widget)) : AccessibleElement{};
}

std::string ShownToolTip(const Control& control) {
    QWidget* widget = fwqt::widgetOf(control);
    if (!widget) return {};
    const QString tip = widget->toolTip();
    // When Qt's heuristic sees markup, the tip is rendered as HTML and read back as plain text, so
    // tags disappear and entities become characters.
    if (!Qt::mightBeRichText(tip)) return tip.toStdString();
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText().toStdString();
}

std::string ClipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

bool HasFocus(const Control& control) {
    QWidget* w = fwqt::widgetOf(control);
    return w && QApplication::focusWidget() == w;
}

bool BusyCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // Only the top of Qt's override-cursor stack is checked.
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Both run a real inner event loop, as a modal dialog does, so deferred deletions wait for the loop
// that posted them exactly as they do in the program.
void ProcessEvents(int milliseconds) {
    QEventLoop loop;
    // A negative time counts as 0, which quits the loop as soon as it runs. The timer is bound to
    // the loop, which is the quit signal's target.
    QTimer::singleShot(std::max(0, milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    // A condition already true returns at once without running the loop.
    if (done()) return true;
    QDeadlineTimer deadline(timeoutMilliseconds);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired()) loop.quit();
    });
    // The condition is polled every millisecond, and the loop quits once it holds or the deadline
    // passes. Example: with a 5000 ms timeout and a condition true at 30 ms, the loop quits on the
    // next tick.
    poll.start(1);
    loop.exec();
    // Checked once more after the loop, so the result reflects the state at the moment of return
    // even when time ran out.
    return done();
}

}  // namespace fwtest
