#pragma once
// Inside the platform only: the Qt application the framework makes, in the program and in tests. It
// sees every event before its receiver does, which is where two rules of the keyboard and mouse live:
// - a held key's repeats reach only the window its press went to (a box that closed on the press, or
//   opened from it, passes none of them on to the window behind or in front); a popup counts as the
//   window it pops from;
// - the framework can tell whether the user is acting now, or something else (a timer, a reply) is.
#include <vector>

#include <QApplication>
#include <QHash>
#include <QPointer>

class QKeyEvent;

namespace fwinternal {

class FrameworkApplication : public QApplication {
public:
    // QApplication keeps references to argc and argv for its whole life.
    FrameworkApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether the key press being delivered repeats a held key, whether or not Qt marked it so.
    bool isRepeatBeingDelivered(const QKeyEvent& event) const;

    // Whether a key press, click or command of the user is being handled at this level of the event
    // loop (not in a loop a dialog runs inside that handling, where a timer may open something).
    bool handlingUserAction() const;

private:
    // Whether the key event is a new press or release, a repeat of a key held in the receiver's window,
    // or a repeat of a key whose press went to another window (or to none of ours).
    enum class KeyKind { Other, Repeat, Stray };
    KeyKind judgeKey(QObject* receiver, QEvent* event);

    // A physical key: the window its first press went to, and whether its last event was a release.
    // A release is only known to be real when the next press has another time stamp.
    struct HeldKey {
        QPointer<QWidget> window;
        bool released = false;
        quint64 releasedAt = 0;
    };
    QHash<quint64, HeldKey> keys_;
    // The repeated press being delivered now.
    const QEvent* repeat_ = nullptr;
    // The event-loop level of each user action being handled, innermost last.
    std::vector<int> actionLevels_;
};

// Whether the user is acting now (false without a FrameworkApplication).
bool handlingUserAction();
// Whether a key press repeats a held key: Qt marks X's repeats only when it reads them in time.
bool isKeyRepeat(const QKeyEvent& event);

}  // namespace fwinternal
