// The application object, the event loop, the unhandled-exception path and the Dock item.
#include "Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <iostream>
#include <optional>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QTimer>

#include "Files.h"
#include "FirstPaint.h"
#include "FrameworkApplication.h"
#include "FrameworkInternal.h"
#include "Picture.h"
#include "QuitSignal.h"
#include "Recorder.h"
#include "System.h"
#include "TestControl.h"

namespace {
std::shared_ptr<Application> g_app;
bool g_inExec = false;
std::optional<int> g_pendingQuit;
// Set by the default handling of an unhandled exception: the run then ends with 1, whatever quit
// request follows (the quit command closing the remaining windows asks for 0).
bool g_failed = false;

QImage plainIcon() {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x8f, 0xd8));
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 24, 24);
    return image;
}

// A style icon read only when first drawn. Reading one of Qt's icon files lets Qt's image reader guess
// its format, which loads every image plug-in (and libjpeg); the menu bar asks for its overflow icon
// when it is made, yet shows it only when its menus don't fit.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("kestrune-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    QIcon& icon() {
        if (!loaded_) {
            loaded_ = true;
            QStyle* style = style_ ? style_.data() : QApplication::style();
            if (style) icon_ = style->standardIcon(which_);
        }
        return icon_;
    }
    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool loaded_ = false;
};

// The application's own style, unchanged but for the overflow icons, which it reads when first drawn.
class DeferredIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredIconEngine(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

void showAsApplicationIcon(const QImage& image) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}
}  // namespace

namespace fwinternal {
void requestQuit(int exitCode) {
    if (g_failed) exitCode = 1;
    if (g_inExec)
        QCoreApplication::exit(exitCode);
    else
        g_pendingQuit = exitCode;
}

QImage applicationIconImage() {
    if (auto resources = ApplicationResourcesFolder()) {
        QImage image = readImage(QString::fromStdString(resources->Child("kestrune.png")->NativePath()));
        if (!image.isNull()) return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return plainIcon();
}
}  // namespace fwinternal

// ---- DockItem

struct DockItem::Impl {
    QImage plain;
    QImage working;
    std::unique_ptr<Graphics> graphics;
    std::shared_ptr<Picture> current;
};

DockItem::DockItem() : d(std::make_unique<Impl>()) {
    d->plain = fwinternal::applicationIconImage();
    d->working = d->plain;
    d->current = fwinternal::pictureFromImage(d->plain);
    d->graphics = fwinternal::makeGraphics(&d->working, [](const std::string& what) {
        if (fwinternal::testMode()) fwinternal::recorder().dockEvents.push_back(what);
    });
}

DockItem::~DockItem() = default;

Graphics& DockItem::GraphicsContext() { return *d->graphics; }

void DockItem::UpdateNow() {
    d->current = fwinternal::pictureFromImage(d->working);
    showAsApplicationIcon(d->working);
    if (fwinternal::testMode()) fwinternal::recorder().dockEvents.push_back("update");
}

void DockItem::ResetIcon() {
    d->working = d->plain;
    d->current = fwinternal::pictureFromImage(d->plain);
    showAsApplicationIcon(d->plain);
    if (fwinternal::testMode()) fwinternal::recorder().dockEvents.push_back("reset");
}

std::shared_ptr<Picture> DockItem::CurrentIcon() const { return d->current; }

// ---- Application

Application::Application(int majorVersion, int minorVersion, int bugVersion)
    : major_(majorVersion), minor_(minorVersion), bug_(bugVersion) {}

Application::~Application() = default;

::DockItem& Application::DockItem() {
    // Made on first use: the icon needs the Qt application.
    if (!dock_) dock_ = std::make_unique<::DockItem>();
    return *dock_;
}

// ---- Run

namespace {
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) end the run the way the quit command
// does: the event loop ends (modal dialogs' loops too, so no handler goes on with a window closed
// under it), then the quit command closes the windows and their transfers clean up. The handler only
// writes to a pipe that the loop watches.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_quitSignal = 0;

void onQuitSignal(int) {
    g_quitSignal = 1;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void installQuitSignals() {
    // A plain pointer, forgotten with the notifier: nothing of Qt is left for the static destructors.
    static QSocketNotifier* notifier = nullptr;
    if (notifier) return;
    if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QObject::destroyed, [] { notifier = nullptr; });
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[64];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        fwinternal::requestQuit(0);
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored by whoever started the program (nohup, a shell's background job) stays
        // ignored: the program outlives the terminal it was asked to outlive.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}
}  // namespace

void RunFrameworkInitialization(int& argc, char** argv, const std::function<void()>& startup) {
    if (!QCoreApplication::instance()) {
        // No Qt::AA_ShareOpenGLContexts here: it makes Qt load the GL driver at start. The web view
        // sets up the shared context itself before it loads Qt WebEngine (HTMLViewer.cpp), and asks
        // for the attribute only from a Qt that can't do that late.
        fwinternal::prepareWebViewBeforeApplication();
        new fwinternal::FrameworkApplication(argc, argv);
    }
    QCoreApplication::setApplicationName("Kestrune");
    if (auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The program decides when to quit (closing its main window quits explicitly).
        gui->setQuitOnLastWindowClosed(false);
        // The style the platform (or -style) chose, by name: the proxy makes its own copy of it.
        const QString styleName = QApplication::style()->name();
        QApplication::setStyle(new DeferredIconStyle(styleName));
        showAsApplicationIcon(fwinternal::applicationIconImage());
    }
    InstallFirstPaintReport();
    if (startup) startup();
}

int RuntimeRun() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "Kestrune";
        static char* argv[] = {name, nullptr};
        RunFrameworkInitialization(argc, argv, nullptr);
    }
    fwinternal::StartTestControl();
    installQuitSignals();
    QTimer::singleShot(0, [] {
        if (auto app = g_app) DispatchEvent([app] { app->Event_Open(); });
        // A quit requested before the loop ran ends it now.
        if (g_pendingQuit) {
            int code = *g_pendingQuit;
            g_pendingQuit.reset();
            QCoreApplication::exit(code);
        }
    });
    g_inExec = true;
    int code = QCoreApplication::exec();
    g_inExec = false;
    if (g_quitSignal) DispatchEvent(QuitCommand);
    g_quitSignal = 0;
    g_pendingQuit.reset();
    g_failed = false;
    return code;
}

bool quitsignal::Pending() { return g_quitSignal != 0; }

void RuntimeShutdown() {
    // Windows still open (a quit after an unhandled exception, a start that failed) go without a Close
    // event, then the application object, which may hold windows of its own and holds pictures.
    fwinternal::releaseOpenWindows();
    g_app.reset();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Closed windows wait for deferred deletion: their widgets, web views among them (each with
        // its page, and the page with its profile), go now, while Qt WebEngine still runs. Deleting the
        // Qt application then ends Qt WebEngine and the accessibility bridge before main returns: their
        // threads must not outlive it into the static destructors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app;
    }
}

void RegisterApplication(std::shared_ptr<Application> app) { g_app = std::move(app); }

std::shared_ptr<Application> RegisteredApplication() { return g_app; }

namespace {
void handleRuntimeException(RuntimeException& error) {
    bool handled = false;
    if (auto app = g_app) {
        try {
            handled = app->Event_UnhandledException(error);
        } catch (...) {
            // An exception inside the last-chance handler gets the default treatment too.
            handled = false;
        }
    }
    if (handled) return;
    std::string text = "Unhandled exception: " + Str(error);
    std::cerr << text << std::endl;
    System::DebugLog(text);
    g_failed = true;
    Quit(1);
}
}  // namespace

void HandleUnhandledException(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (RuntimeException& e) {
        handleRuntimeException(e);
    } catch (std::exception& e) {
        RuntimeException wrapped(e.what());
        handleRuntimeException(wrapped);
    } catch (...) {
        RuntimeException wrapped("unknown exception");
        handleRuntimeException(wrapped);
    }
}

void DispatchEvent(const std::function<void()>& handler) {
    if (!handler) return;
    try {
        handler();
    } catch (...) {
        HandleUnhandledException(std::current_exception());
    }
}
