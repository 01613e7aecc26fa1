/*
 * Simulates user input for tests on the framework's Qt widgets. strokeOf and scanCodeOf turn a Key
 * into a Qt key, modifiers, text and X key code; PressKey, KeyDown, RepeatKey and TypeKeys go to
 * the focus widget through Qt's test library or hand-made repeated events, while the X functions
 * send spontaneous events with rising timestamps to the focused window's QWindow. PopupList builds
 * a shown window with one control and its popup list, counting key presses that reach either
 * through an application-wide event filter held from construction to destruction. The message-box
 * helpers act on the active modal framework MessageBox and return false when there is none.
 */
#include "testing/UserInput.h"

#include <functional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "framework/MessageBox.h"
#include "framework/QtAccess.h"
#include "framework/TextLabel.h"

namespace fwtest {
namespace {
// text is what the key types, empty for keys that type nothing such as Shift and Backtab.
struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// Maps each Key to a Qt key, modifiers and typed text; a value outside the switch falls through to
// Qt::Key_unknown.
KeyStroke strokeOf(Key key) {
    switch (key) {
        case Key::Return: return {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
        case Key::Enter: return {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")};
        case Key::Escape: return {Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b))};
        case Key::Space: return {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
        case Key::Tab: return {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
        // The window system reports Shift+Tab as Backtab with Shift held.
        case Key::Backtab: return {Qt::Key_Backtab, Qt::ShiftModifier, QString()};
        case Key::A: return {Qt::Key_A, Qt::NoModifier, QStringLiteral("a")};
        case Key::Copy: return {Qt::Key_C, Qt::ControlModifier, QString(QChar(0x03))};
        case Key::One: return {Qt::Key_1, Qt::NoModifier, QStringLiteral("1")};
        case Key::Shift: return {Qt::Key_Shift, Qt::NoModifier, QString()};
        case Key::Exclam: return {Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!")};
    }
    return {Qt::Key_unknown, Qt::NoModifier, QString()};
}

// Key events go where the keyboard is: the focus widget, or the active window without one.
QWidget* keyboardTarget() {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

// A press the keyboard repeats: Qt's test library sends none, so the event is made here.
void sendRepeated(const KeyStroke& stroke, QEvent::Type type) {
    // With neither a focus widget nor an active window, nothing is sent.
    QWidget* target = keyboardTarget();
    if (!target) return;
    QKeyEvent event(type, stroke.key, stroke.modifiers, stroke.text, /*autorep=*/true);
    QApplication::sendEvent(target, &event);
}

// X's key code for each key of a PC keyboard: the physical key, whatever Shift makes of it.
quint32 scanCodeOf(Key key) {
    switch (key) {
        case Key::Return: return 36;
        case Key::Enter: return 104;
        case Key::Escape: return 9;
        case Key::Space: return 65;
        case Key::Tab:
        case Key::Backtab: return 23;
        case Key::A: return 38;
        case Key::Copy: return 54;
        case Key::One:
        case Key::Exclam: return 10;
        case Key::Shift: return 50;
    }
    return 0;
}

// X's clock, in milliseconds; each call is a later moment.
ulong xTime() {
    // Starts at 1000 and advances 33 per call, so the first call gives 1033 and the next 1066; the
    // static counter keeps rising across tests in one process.
    static ulong now = 1000;
    return now += 33;
}

// What Qt makes of one X key event: first, for a press, the check whether it is a shortcut, then the
// key itself, both to the window with the keyboard, spontaneous as from the window system.
void sendX(QEvent::Type type, Key key, ulong time, bool autoRepeat) {
    QWidget* target = keyboardTarget();
    // A target whose top-level widget has no native window yet has no QWindow, and nothing is
    // sent.
    QWindow* window = target ? target->window()->windowHandle() : nullptr;
    if (!window) return;
    const KeyStroke stroke = strokeOf(key);
    auto deliver = [&](QEvent::Type t) {
        QKeyEvent event(t, stroke.key, stroke.modifiers, scanCodeOf(key), 0, 0, stroke.text, autoRepeat);
        event.setTimestamp(time);
        QSpontaneKeyEvent::setSpontaneous(&event);
        // Delivered to the QWindow rather than a widget, so the window's own key handling chooses
        // the receiving widget, as for input from the window system.
        qApp->notify(window, &event);
    };
    if (type == QEvent::KeyPress) deliver(QEvent::ShortcutOverride);
    deliver(type);
}
}  // namespace

void XKeyDown(Key key) { sendX(QEvent::KeyPress, key, xTime(), false); }

void XKeyUp(Key key) { sendX(QEvent::KeyRelease, key, xTime(), false); }

// Each repeat is a release then a press sharing one timestamp, flagged as auto-repeated only for
// XRepeat::Marked; a last release at a later time ends it. For repeats = 2: release and press at
// t1, at t2, then release at t3. No initial press is sent here.
void XRepeatKey(Key key, int repeats, XRepeat how) {
    for (int i = 0; i < repeats; ++i) {
        const ulong time = xTime();
        sendX(QEvent::KeyRelease, key, time, how == XRepeat::Marked);
        sendX(QEvent::KeyPress, key, time, how == XRepeat::Marked);
    }
    XKeyUp(key);
}

// Owns the test window as a member; control and list are owned through Qt parents and only
// observed here.
struct PopupList::Widgets : QObject {
    QWidget window;
    QWidget* control = nullptr;
    QWidget* list = nullptr;
    std::function<void()> open;
    int reached = 0;
    int reachedWindow = 0;

    // Counts at the application, after the framework has let the key through.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (event->type() != QEvent::KeyPress || !widget) return false;
        // Any widget inside the popup's top-level window counts, so presses handled by the list's
        // children are included.
        if (widget->window() == list) ++reached;
        if (widget->window() == &window) ++reachedWindow;
        return false;
    }
};

PopupList::PopupList(Kind kind) : widgets_(new Widgets) {
    Widgets& w = *widgets_;
    auto* layout = new QVBoxLayout(&w.window);
    switch (kind) {
        case Kind::Completions: {
            auto* edit = new QLineEdit;
            // Both entries start with "a", so typing a opens the popup with two matches.
            auto* completer = new QCompleter(QStringList{"aaaaaaaa", "abc"}, &w.window);
            edit->setCompleter(completer);
            w.control = edit;
            w.list = completer->popup();
            w.open = [] { TypeKeys("a"); };
            break;
        }
        case Kind::ComboBox: {
            auto* combo = new QComboBox;
            combo->addItems({"alpha", "beta"});
            w.control = combo;
            // eventFilter compares top-level windows, so the list is the combo view's window
            // rather than the view itself.
            w.list = combo->view()->window();
            w.open = [combo] { combo->showPopup(); };
            break;
        }
        case Kind::Menu: {
            auto* button = new QPushButton("Menu");
            auto* menu = new QMenu(button);
            menu->addAction("One");
            menu->addAction("Two");
            w.control = button;
            w.list = menu;
            w.open = [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); };
            break;
        }
    }
    layout->addWidget(w.control);
    w.window.show();
    qApp->installEventFilter(&w);
}

PopupList::~PopupList() {
    // The list is hidden, then the filter removed, so qApp never calls the filter once widgets_ is
    // destroyed.
    widgets_->list->hide();
    qApp->removeEventFilter(widgets_.get());
}

void PopupList::Focus() {
    QWidget* control = widgets_->control;
    control->window()->activateWindow();
    // The wait ends as soon as the control holds the application's focus, or after 5 seconds; its
    // result is ignored.
    control->setFocus(Qt::OtherFocusReason);
    (void)QTest::qWaitFor([control] { return QApplication::focusWidget() == control; }, 5000);
}

void PopupList::Open() { widgets_->open(); }

bool PopupList::Shown() const { return widgets_->list->isVisible(); }

int PopupList::KeyPressesReached() const { return widgets_->reached; }

int PopupList::KeyPressesReachedItsWindow() const { return widgets_->reachedWindow; }

void PressKey(Key key) {
    const KeyStroke stroke = strokeOf(key);
    if (QWidget* target = keyboardTarget()) QTest::keyClick(target, stroke.key, stroke.modifiers);
}

void KeyDown(Key key) {
    const KeyStroke stroke = strokeOf(key);
    if (QWidget* target = keyboardTarget()) QTest::keyPress(target, stroke.key, stroke.modifiers);
}

// Starts with an unmarked press through QTest, then RepeatKey's marked repeats and final release.
void HoldKey(Key key, int repeats) {
    KeyDown(key);
    RepeatKey(key, repeats);
}

void RepeatKey(Key key, int repeats) {
    const KeyStroke stroke = strokeOf(key);
    // Each repeat arrives as a release and a press, both marked as repeated.
    for (int i = 0; i < repeats; ++i) {
        sendRepeated(stroke, QEvent::KeyRelease);
        sendRepeated(stroke, QEvent::KeyPress);
    }
    // The final release is an ordinary one, not marked as repeated, ending the held key.
    if (QWidget* target = keyboardTarget()) QTest::keyRelease(target, stroke.key, stroke.modifiers);
}

void TypeKeys(const std::string& text) {
    if (QWidget* target = keyboardTarget()) QTest::keyClicks(target, QString::fromStdString(text));
}

void Click(Control& control) {
    // QTest clicks at the widget's centre when no position is given; a control with no widget is
    // not clicked.
    if (QWidget* w = fwqt::widgetOf(control)) QTest::mouseClick(w, Qt::LeftButton);
}

bool ClickMessageBoxButton(const std::string& caption) {
    auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    for (QAbstractButton* button : box->buttonBox()->buttons()) {
        // The caption must match the button text exactly; with no match the function returns
        // false.
        if (button->text() != QString::fromStdString(caption)) continue;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    return false;
}

bool ClickMessageBoxCloseBox() {
    auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget());
    // Without a native window there is nothing to deliver the close request to, so false is
    // returned.
    if (!box || !box->windowHandle()) return false;
    // The window system's close request goes to the box's window, which hands the box a spontaneous
    // close event.
    QCloseEvent close;
    QApplication::sendEvent(box->windowHandle(), &close);
    return true;
}

bool DragAlongMessageExplanation(int line) {
    auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    fwinternal::TextLabel* label = box->explanationLabel();
    const auto lines = label->shownLines();
    if (line < 0 || line >= static_cast<int>(lines.size())) return false;
    const QRectF shown = lines[line].rect;
    // From the label's left edge to its right edge along the line's vertical centre: a line shown
    // from y 20 to 36 is dragged along y 28.
    const QPoint from(0, qRound(shown.center().y()));
    const QPoint to(label->width() - 1, from.y());
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(label, to);
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

}  // namespace fwtest
