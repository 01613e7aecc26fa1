// Window transitions as animations of the top-level widget: Flip folds the window towards the
// requested side, Cube slides it away to that side while it fades, WarpFade fades it and shrinks it
// towards its centre.
#include "kit/Transitions.h"

#include <QEasingCurve>
#include <QEventLoop>
#include <QGuiApplication>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "framework/QtAccess.h"
#include "framework/Window.h"

namespace {
constexpr int kWarpFade = 5, kCube = 7, kFlip = 9;
constexpr int kUp = 8, kDown = 0, kLeft = 1, kRight = 2;

// Where the window ends up for the type and direction.
QRect endGeometry(const QRect& from, int type, int option) {
    const int w = from.width(), h = from.height();
    switch (type) {
    case kFlip:
        // Folds about an edge: the far edge travels to the near one.
        switch (option) {
        case kRight: return QRect(from.right() - 1, from.top(), 1, h);
        case kUp: return QRect(from.left(), from.top(), w, 1);
        case kDown: return QRect(from.left(), from.bottom() - 1, w, 1);
        case kLeft:
        default: return QRect(from.left(), from.top(), 1, h);
        }
    case kCube:
        switch (option) {
        case kRight: return from.translated(w, 0);
        case kUp: return from.translated(0, -h);
        case kDown: return from.translated(0, h);
        case kLeft:
        default: return from.translated(-w, 0);
        }
    case kWarpFade:
    default: {
        QRect r(0, 0, qMax(1, w / 4), qMax(1, h / 4));
        r.moveCenter(from.center());
        return r;
    }
    }
}

class WidgetTransition : public CGSTransitionMBS {
public:
    WidgetTransition(QWidget* widget, int type, int option) : widget_(widget), type_(type), option_(option) {}
    ~WidgetTransition() override { Release(); }

    void Invoke(float duration) override {
        if (!widget_ || group_) return;
        const int ms = qMax(1, static_cast<int>(duration * 1000.0f));
        group_ = new QParallelAnimationGroup;
        // The widget may keep a minimum size; the animation must be free to shrink it.
        originalMinimum_ = widget_->minimumSize();
        widget_->setMinimumSize(1, 1);
        const QRect from = widget_->geometry();
        auto* geometry = new QPropertyAnimation(widget_, "geometry", group_);
        geometry->setDuration(ms);
        geometry->setStartValue(from);
        geometry->setEndValue(endGeometry(from, type_, option_));
        geometry->setEasingCurve(QEasingCurve::InOutQuad);
        group_->addAnimation(geometry);
        // Only X11 lets a client fade its window; elsewhere Qt would warn on every frame.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            auto* opacity = new QPropertyAnimation(widget_, "windowOpacity", group_);
            opacity->setDuration(ms);
            opacity->setStartValue(1.0);
            opacity->setEndValue(0.0);
            group_->addAnimation(opacity);
        }
        group_->start();
    }

    void Wait(float duration) override {
        if (!group_ || group_->state() != QAbstractAnimation::Running) return;
        QEventLoop loop;
        // Stopped covers an animation cut short (its window gone), which never reports finished.
        QObject::connect(group_, &QAbstractAnimation::stateChanged, &loop, [&loop](QAbstractAnimation::State state) {
            if (state == QAbstractAnimation::Stopped) loop.quit();
        });
        // A window system that never delivers the frames must not keep us here.
        QTimer::singleShot(static_cast<int>(duration * 1000.0f) + 2000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    void Release() override {
        if (!group_) return;
        group_->stop();
        delete group_;
        group_ = nullptr;
        // Never regrow the folded window: it is about to close.
        if (widget_) widget_->setMinimumSize(originalMinimum_.boundedTo(widget_->size()));
    }

private:
    QPointer<QWidget> widget_;
    int type_, option_;
    QParallelAnimationGroup* group_ = nullptr;
    QSize originalMinimum_;
};
}  // namespace

std::shared_ptr<CGSWindowMBS> CGSConnectionMBS::CGSWindow(Window& window) {
    auto handle = std::make_shared<CGSWindowMBS>();
    handle->window = &window;
    return handle;
}

std::shared_ptr<CGSTransitionMBS> CGSConnectionMBS::NewTransition(const CGSTransitionRequestMBS& request) {
    if (!QGuiApplication::instance()) return nullptr;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return nullptr;
    if (!request.Win || !request.Win->window) return nullptr;
    QWidget* widget = fwqt::widgetOf(*request.Win->window);
    if (!widget || !widget->isWindow() || !widget->isVisible() || !widget->windowHandle()) return nullptr;
    return std::make_shared<WidgetTransition>(widget, request.TransitionType, request.TransitionOption);
}
