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

bool FrameworkApplication::isStrayRepeat(QObject* receiver, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;  // the window system's window: its widget gets the event next
    const auto* key = static_cast<QKeyEvent*>(event);
    QWidget* window = widget->window();
    if (!key->isAutoRepeat()) {
        if (event->type() == QEvent::KeyRelease)
            pressedIn_.remove(key->key());
        else
            pressedIn_.insert(key->key(), window);
        return false;
    }
    const auto pressed = pressedIn_.constFind(key->key());
    return pressed == pressedIn_.cend() || pressed.value() != window;
}

bool FrameworkApplication::notify(QObject* receiver, QEvent* event) {
    if (isKeyEvent(*event) && isStrayRepeat(receiver, event)) {
        // Taken, so that no shortcut fires for it either.
        event->accept();
        return true;
    }
    if (!isUserAction(*event) || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    actionLevels_.push_back(loopLevel());
    struct Done {
        std::vector<int>& levels;
        ~Done() { levels.pop_back(); }
    } done{actionLevels_};
    return QApplication::notify(receiver, event);
}

bool FrameworkApplication::handlingUserAction() const {
    return !actionLevels_.empty() && actionLevels_.back() == loopLevel();
}

bool handlingUserAction() {
    auto* app = dynamic_cast<FrameworkApplication*>(QCoreApplication::instance());
    return app && app->handlingUserAction();
}

}  // namespace fwinternal
