// Windows on QMainWindow: the content area is the central widget, the menu bar sits above it.
#include "Window.h"

#include <algorithm>
#include <map>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include "Application.h"
#include "Controls.h"
#include "FrameworkApplication.h"
#include "FrameworkInternal.h"
#include "Menu.h"
#include "QtAccess.h"

namespace {
// Never destroyed: windows still open at exit must not touch Qt from static destructors.
std::vector<std::shared_ptr<Window>>& openList() {
    static auto* list = new std::vector<std::shared_ptr<Window>>();
    return *list;
}

void bringToFront(Window* window) {
    auto& list = openList();
    auto it = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<Window>& w) { return w.get() == window; });
    if (it == list.end() || it == list.begin()) return;
    auto keep = *it;
    list.erase(it);
    list.insert(list.begin(), std::move(keep));
}

// The framework's largest window, and how far from the screen origin a window may be placed: any
// sum of a place, a size and the menu bar stays far inside int, and inside the window system's
// 16-bit coordinates.
constexpr int kMaxSize = 32000;
constexpr int kMaxCoordinate = 32000;

int clampCoordinate(int32_t v) { return std::clamp<int32_t>(v, -kMaxCoordinate, kMaxCoordinate); }
int clampExtent(int32_t v) { return std::clamp<int32_t>(v, 0, kMaxSize); }

// A size kept within a window's minimum and maximum (the minimum wins when they cross).
int boundedSize(int32_t v, int32_t minimum, int32_t maximum) {
    return std::max(std::min(clampExtent(v), clampExtent(maximum)), clampExtent(minimum));
}

// Holds a closed window until control is back in the event loop that ran its closing: the caller
// may be one of the window's own handlers, which may go on to run a modal dialog's inner loop.
// Deferred deletion waits for exactly that; a queued call would run inside the inner loop.
class WindowKeeper : public QObject {
public:
    explicit WindowKeeper(std::shared_ptr<Window> window) : window_(std::move(window)) {}

private:
    std::shared_ptr<Window> window_;
};

class WindowWidget : public QMainWindow {
public:
    Window* owner = nullptr;
    std::function<void()> geometryChanged;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (owner && owner->IsOpen()) owner->Close();
        event->accept();
    }
    void moveEvent(QMoveEvent* event) override {
        QMainWindow::moveEvent(event);
        if (owner && geometryChanged) geometryChanged();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMainWindow::resizeEvent(event);
        if (owner && geometryChanged) geometryChanged();
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && owner) bringToFront(owner);
        return QMainWindow::event(event);
    }
    // Return or Enter that the focused control left alone (a text area keeps it) presses the default
    // button, as in a dialog, and Escape the cancel button. A held Return presses once: its repeats
    // would press again as soon as the button's action returns, marked by Qt or not.
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const bool escape = event->key() == Qt::Key_Escape;
        if ((enter || escape) && owner && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (PushButton* button = enter ? defaultButton(*owner) : cancelButton(*owner)) {
                event->accept();
                if (!fwinternal::isKeyRepeat(*event)) button->Push();
                return;
            }
        }
        QMainWindow::keyPressEvent(event);
    }

private:
    static PushButton* defaultButton(const Window& window) {
        return findButton(window, [](const PushButton& b) { return b.Default(); });
    }
    static PushButton* cancelButton(const Window& window) {
        return findButton(window, [](const PushButton& b) { return b.Cancel(); });
    }
    template <class Which>
    static PushButton* findButton(const Window& window, Which which) {
        for (auto& control : window.Controls()) {
            auto* button = dynamic_cast<PushButton*>(control.get());
            if (button && which(*button) && button->Enabled() && button->Visible()) return button;
        }
        return nullptr;
    }
};
}  // namespace

struct Window::Impl {
    Window* self = nullptr;
    QPointer<WindowWidget> widget;
    QPointer<QWidget> content;
    QPointer<QMenuBar> qbar;
    std::vector<std::unique_ptr<Control>> controls;
    std::map<std::string, std::function<bool()>> menuHandlers;
    std::shared_ptr<::MenuBar> menuBar;

    std::string title;
    int left = 100, top = 100, width = 300, height = 300;
    int minWidth = 64, minHeight = 64, maxWidth = kMaxSize, maxHeight = kMaxSize;
    bool visible = true;
    bool closeButton = true, minimizeButton = true, maximizeButton = true, resizeable = true;
    bool menuBarVisible = true, fullScreen = false, hasBackColor = false;
    Color backColor;
    int placement = 0, frame = 0, macProcID = 0;
    bool composite = false, liveResize = true;

    bool constructed = false, layoutDone = false, open = false, closing = false;
    bool applying = false;

    int menuBarHeight() const {
        if (!qbar || !menuBarVisible) return 0;
        return qbar->sizeHint().height();
    }

    void createWidget() {
        widget = new WindowWidget;
        widget->owner = self;
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
        content = new QWidget(widget);
        widget->setCentralWidget(content);
        widget->geometryChanged = [this] { readGeometry(); };
        widget->setWindowTitle(QString::fromStdString(title));
        applyFlags();
        applyBackColor();
        applyGeometry();
    }

    void applyFlags() {
        if (!widget) return;
        Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (closeButton) f |= Qt::WindowCloseButtonHint;
        if (minimizeButton) f |= Qt::WindowMinimizeButtonHint;
        if (maximizeButton && resizeable) f |= Qt::WindowMaximizeButtonHint;
        if (widget->windowFlags() == f) return;
        bool shown = widget->isVisible();
        widget->setWindowFlags(f);  // hides the window
        if (shown) widget->show();
    }

    void applyGeometry() {
        if (!widget) return;
        applying = true;
        int mb = menuBarHeight();
        if (resizeable) {
            widget->setMinimumSize(clampExtent(minWidth), clampExtent(minHeight) + mb);
            widget->setMaximumSize(clampExtent(maxWidth), clampExtent(maxHeight) + mb);
        } else {
            widget->setFixedSize(width, height + mb);
        }
        widget->setGeometry(left, top, width, height + mb);
        applying = false;
    }

    // The window system moved or resized the window (the user, or Qt clamping a size).
    void readGeometry() {
        if (!widget || applying) return;
        QRect g = widget->geometry();
        int newHeight = g.height() - menuBarHeight();
        int dx = g.width() - width, dy = newHeight - height;
        left = g.x();
        top = g.y();
        width = g.width();
        height = newHeight;
        if (dx || dy) anchorControls(dx, dy);
    }

    void resize(int32_t requestedWidth, int32_t requestedHeight) {
        const int newWidth = boundedSize(requestedWidth, minWidth, maxWidth);
        const int newHeight = boundedSize(requestedHeight, minHeight, maxHeight);
        int dx = newWidth - width, dy = newHeight - height;
        width = newWidth;
        height = newHeight;
        applyGeometry();
        if (dx || dy) anchorControls(dx, dy);
    }

    // A changed minimum or maximum applies to the present size at once.
    void keepSizeInBounds() { resize(width, height); }

    void anchorControls(int dx, int dy) {
        for (auto& c : controls)
            if (!c->Container()) fwinternal::anchorControl(*c, dx, dy);
    }

    void applyBackColor() {
        if (!content) return;
        content->setAutoFillBackground(hasBackColor);
        if (hasBackColor) {
            QPalette pal = content->palette();
            pal.setColor(QPalette::Window, QColor::fromRgb(backColor.rgb));
            content->setPalette(pal);
        }
    }

    void applyMenuBar() {
        if (!widget) return;
        std::shared_ptr<::MenuBar> model = menuBar;
        if (!model)
            if (auto app = RegisteredApplication()) model = app->MenuBar();
        if (model) {
            qbar = fwinternal::buildMenuBar(model, widget);
            widget->setMenuBar(qbar);  // deletes the previous bar
            qbar->setVisible(menuBarVisible);
        } else if (qbar) {
            qbar->hide();
            qbar->deleteLater();
            qbar = nullptr;
        }
        applyGeometry();
    }

    // The window's widget goes (later: one of its children may be delivering a signal right now).
    void releaseWidget() {
        if (!widget) return;
        widget->owner = nullptr;
        widget->geometryChanged = nullptr;
        widget->hide();
        widget->deleteLater();
    }

    void showWidget() {
        if (!widget) return;
        if (fullScreen)
            widget->showFullScreen();
        else
            widget->show();
        // The offscreen platform can't raise (and says so on every call).
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
        widget->activateWindow();
    }
};

Window::Window() : d(std::make_unique<Impl>()) { d->self = this; }

Window::~Window() {
    d->controls.clear();
    d->releaseWidget();
}

void Window::Constructor() {
    if (d->constructed) return;
    d->constructed = true;
    d->createWidget();
    Layout();
    d->layoutDone = true;
    d->applyMenuBar();
    CreateControls();
    AddMenuHandlers();
    d->open = true;
    auto& list = openList();
    if (d->visible) {
        list.insert(list.begin(), shared_from_this());
        d->showWidget();
    } else {
        list.push_back(shared_from_this());
    }
    DispatchEvent([this] { Event_Open(); });
}

void Window::Show() {
    d->visible = true;
    if (!d->open) return;
    d->showWidget();
    bringToFront(this);
}

void Window::Close() {
    if (!d->open || d->closing) return;
    d->closing = true;
    auto self = shared_from_this();
    // The Close event may run the event loop (a transition); the window's timers fire no more.
    if (d->widget)
        for (QTimer* t : d->widget->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) t->stop();
    DispatchEvent([this] { Event_Close(); });
    d->open = false;
    auto& list = openList();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    d->releaseWidget();
    d->closing = false;
    if (QCoreApplication::instance()) (new WindowKeeper(std::move(self)))->deleteLater();
}

void fwinternal::releaseOpenWindows() {
    std::vector<std::shared_ptr<Window>> open;
    open.swap(openList());
    // Also those that something else still holds: their Qt parts go now all the same.
    for (auto& w : open) {
        Window::Impl& d = w->impl();
        d.open = false;
        d.controls.clear();
        d.releaseWidget();
    }
}

void Window::Refresh(bool) {
    if (!d->widget) return;
    d->widget->update();
    for (QWidget* w : d->widget->findChildren<QWidget*>()) w->update();
}

bool Window::IsOpen() const { return d->open; }

std::string Window::Title() const { return d->title; }
void Window::SetTitle(const std::string& title) {
    d->title = title;
    if (d->widget) d->widget->setWindowTitle(QString::fromStdString(title));
}

int32_t Window::Left() const { return d->left; }
void Window::SetLeft(int32_t v) { d->left = clampCoordinate(v); d->applyGeometry(); }
int32_t Window::Top() const { return d->top; }
void Window::SetTop(int32_t v) { d->top = clampCoordinate(v); d->applyGeometry(); }
int32_t Window::Width() const { return d->width; }
void Window::SetWidth(int32_t v) { d->resize(v, d->height); }
int32_t Window::Height() const { return d->height; }
void Window::SetHeight(int32_t v) { d->resize(d->width, v); }
int32_t Window::MinWidth() const { return d->minWidth; }
void Window::SetMinWidth(int32_t v) { d->minWidth = v; d->keepSizeInBounds(); }
int32_t Window::MinHeight() const { return d->minHeight; }
void Window::SetMinHeight(int32_t v) { d->minHeight = v; d->keepSizeInBounds(); }
int32_t Window::MaxWidth() const { return d->maxWidth; }
void Window::SetMaxWidth(int32_t v) { d->maxWidth = v; d->keepSizeInBounds(); }
int32_t Window::MaxHeight() const { return d->maxHeight; }
void Window::SetMaxHeight(int32_t v) { d->maxHeight = v; d->keepSizeInBounds(); }

bool Window::Visible() const { return d->visible; }
void Window::SetVisible(bool v) {
    if (v) {
        Show();
        return;
    }
    d->visible = false;
    if (d->widget) d->widget->hide();
}

void Window::SetPlacement(int code) { d->placement = code; }
void Window::SetFrame(int code) { d->frame = code; }
void Window::SetComposite(bool v) { d->composite = v; }
void Window::SetHasBackColor(bool v) { d->hasBackColor = v; d->applyBackColor(); }
void Window::SetBackColor(Color c) { d->backColor = c; d->applyBackColor(); }
void Window::SetFullScreen(bool v) {
    d->fullScreen = v;
    if (d->widget && d->widget->isVisible()) d->showWidget();
}
void Window::SetMenuBarVisible(bool v) {
    d->menuBarVisible = v;
    if (d->qbar) d->qbar->setVisible(v);
    d->applyGeometry();
}
void Window::SetCloseButton(bool v) { d->closeButton = v; d->applyFlags(); }
void Window::SetResizeable(bool v) {
    d->resizeable = v;
    d->applyFlags();
    d->applyGeometry();
}
void Window::SetLiveResize(bool v) { d->liveResize = v; }
void Window::SetMaximizeButton(bool v) { d->maximizeButton = v; d->applyFlags(); }
void Window::SetMinimizeButton(bool v) { d->minimizeButton = v; d->applyFlags(); }
void Window::SetMacProcID(int v) { d->macProcID = v; }
bool Window::CloseButton() const { return d->closeButton; }
bool Window::MinimizeButton() const { return d->minimizeButton; }
bool Window::MaximizeButton() const { return d->maximizeButton; }
bool Window::Resizeable() const { return d->resizeable; }

std::shared_ptr<::MenuBar> Window::MenuBar() const { return d->menuBar; }
void Window::SetMenuBar(std::shared_ptr<::MenuBar> bar) {
    d->menuBar = std::move(bar);
    if (d->layoutDone) d->applyMenuBar();
}

Control* Window::ControlByName(const std::string& name) const {
    for (auto& c : d->controls)
        if (c->Name() == name) return c.get();
    return nullptr;
}

const std::vector<std::unique_ptr<Control>>& Window::Controls() const { return d->controls; }

void Window::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
    d->menuHandlers[itemName] = std::move(handler);
}

bool Window::HandleMenuCommand(const std::string& itemName) {
    auto it = d->menuHandlers.find(itemName);
    if (it == d->menuHandlers.end() || !it->second) return false;
    auto handler = it->second;  // the handler may replace itself
    bool handled = true;  // one that threw took the command
    DispatchEvent([&] { handled = handler(); });
    return handled;
}

bool Window::HasMenuHandler(const std::string& itemName) const { return d->menuHandlers.count(itemName) > 0; }

void Window::adoptControl(std::unique_ptr<Control> control) { d->controls.push_back(std::move(control)); }

std::vector<std::shared_ptr<Window>> OpenWindows() { return openList(); }

std::shared_ptr<Window> FrontWindow() {
    auto& list = openList();
    return list.empty() ? nullptr : list.front();
}

namespace fwqt {
QWidget* widgetOf(const Window& window) { return window.impl().widget.data(); }
QWidget* contentOf(const Window& window) { return window.impl().content.data(); }
}  // namespace fwqt
