#include "FrameworkApplication.h"

#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include "MessageBox.h"

namespace fwinternal {
namespace {
int loopLevel() { return QThread::currentThread()->loopLevel(); }

bool isKeyEvent(const QEvent& event) {
    const QEvent::Type type = event.type();
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// The physical key: its scan code, which Shift leaves alone (a held 1 repeats as "!" once Shift is
// down). Events made in the program carry none; their key stands in for it.
quint64 physicalKey(const QKeyEvent& key) {
    if (key.nativeScanCode() != 0) return key.nativeScanCode();
    return (quint64{1} << 32) | static_cast<quint32>(key.key());
}

// The window a key pressed in this widget is held in. A completion list hands its keys to the field
// it completes (its focus proxy), so they count for the field's window; a menu or a combo box's list
// takes its keys itself: a key pressed there is held there, and its repeats don't reach the window
// behind once it closes.
QWidget* pressWindow(QWidget* widget) {
    QWidget* window = widget->window();
    for (int depth = 0; depth < 8 && window->windowType() == Qt::Popup && window->focusProxy(); ++depth)
        window = window->focusProxy()->window();
    return window;
}

// Whether a key held in `held` may go on repeating in `window`: its own window, or a popup (completion
// list, menu, combo box's list) that pops from it. A menu or a combo box's list has its opener as
// parent; a completion list has none, and hands its focus to the field it completes.
bool popsFrom(QWidget* window, const QWidget* held) {
    for (int depth = 0; depth < 8 && window; ++depth) {
        if (window == held) return true;
        if (window->windowType() != Qt::Popup) return false;
        QWidget* opener = window->parentWidget() ? window->parentWidget() : window->focusProxy();
        window = opener ? opener->window() : nullptr;
    }
    return false;
}

// What the user does with the keyboard, the mouse or a window's close box; a shortcut comes from a key.
bool isUserAction(const QEvent& event) {
    switch (event.type()) {
        case QEvent::Shortcut:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close:
            return event.spontaneous();
        default:
            return false;
    }
}
}  // namespace

FrameworkApplication::FrameworkApplication(int& argc, char** argv) : QApplication(argc, argv) {
    installMessageBoxAccessibility();
}

FrameworkApplication::KeyKind FrameworkApplication::judgeKey(QObject* receiver, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return KeyKind::Other;  // the window system's window: its widget gets the event next
    const auto* key = static_cast<QKeyEvent*>(event);
    const quint64 id = physicalKey(*key);
    if (event->type() == QEvent::KeyRelease) {
        if (key->isAutoRepeat()) {
            const auto held = keys_.constFind(id);
            return held == keys_.cend() || !popsFrom(widget->window(), held->window) ? KeyKind::Stray
                                                                                   : KeyKind::Repeat;
        }
        // Real, or the first half of a repeat X sent apart: the next press tells.
        HeldKey& held = keys_[id];
        held.released = true;
        held.releasedAt = key->timestamp();
        return KeyKind::Other;
    }
    auto held = keys_.find(id);
    // X repeats a key as a release and a press at one time; Qt marks them only when it sees both at once.
    const bool repeat = key->isAutoRepeat() ||
                        (held != keys_.end() && held->released && key->timestamp() != 0 &&
                         held->releasedAt == key->timestamp());
    if (!repeat) {
        // A new press is recorded at its shortcut check already: when a shortcut takes it, no press
        // follows.
        keys_.insert(id, HeldKey{pressWindow(widget)});
        return KeyKind::Other;
    }
    if (held == keys_.end()) return KeyKind::Stray;
    // The shortcut check of a repeat comes before its press, with the same time stamp: only the press
    // marks the key as held again.
    if (event->type() == QEvent::KeyPress) held->released = false;
    return popsFrom(widget->window(), held->window) ? KeyKind::Repeat : KeyKind::Stray;
}

bool FrameworkApplication::notify(QObject* receiver, QEvent* event) {
    const KeyKind kind = isKeyEvent(*event) ? judgeKey(receiver, event) : KeyKind::Other;
    if (kind == KeyKind::Stray) {
        // Taken, so that no shortcut fires for it either.
        event->accept();
        return true;
    }
    // A held key's press goes on known as a repeat, for the controls that ask (isKeyRepeat).
    struct Delivering {
        const QEvent*& repeat;
        const QEvent* outer;
        ~Delivering() { repeat = outer; }
    } delivering{repeat_, repeat_};
    if (kind == KeyKind::Repeat && event->type() == QEvent::KeyPress) repeat_ = event;
    if (!isUserAction(*event) || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    actionLevels_.push_back(loopLevel());
    struct Done {
        std::vector<int>& levels;
        ~Done() { levels.pop_back(); }
    } done{actionLevels_};
    return QApplication::notify(receiver, event);
}

bool FrameworkApplication::isRepeatBeingDelivered(const QKeyEvent& event) const {
    return &event == repeat_;
}

bool FrameworkApplication::handlingUserAction() const {
    return !actionLevels_.empty() && actionLevels_.back() == loopLevel();
}

bool handlingUserAction() {
    auto* app = dynamic_cast<FrameworkApplication*>(QCoreApplication::instance());
    return app && app->handlingUserAction();
}

bool isKeyRepeat(const QKeyEvent& event) {
    if (event.isAutoRepeat()) return true;
    auto* app = dynamic_cast<FrameworkApplication*>(QCoreApplication::instance());
    return app && app->isRepeatBeingDelivered(event);
}

}  // namespace fwinternal
