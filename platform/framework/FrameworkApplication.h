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

namespace fwinternal {

class FrameworkApplication : public QApplication {
public:
    // QApplication keeps references to argc and argv for its whole life.
    FrameworkApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether a key press, click or command of the user is being handled at this level of the event
    // loop (not in a loop a dialog runs inside that handling, where a timer may open something).
    bool handlingUserAction() const;

private:
    // True when the event is a repeat of a key whose press went to another window (or to none of ours).
    bool isStrayRepeat(QObject* receiver, QEvent* event);

    // A physical key: the window its first press went to, and whether its last event was a release.
    // A release is only known to be real when the next press has another time stamp.
    struct HeldKey {
        QPointer<QWidget> window;
        bool released = false;
        quint64 releasedAt = 0;
    };
    QHash<quint64, HeldKey> keys_;
    // The event-loop level of each user action being handled, innermost last.
    std::vector<int> actionLevels_;
};

// Whether the user is acting now (false without a FrameworkApplication).
bool handlingUserAction();

}  // namespace fwinternal
