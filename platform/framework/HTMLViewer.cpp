// The web view control. Its engine comes from the plug-in library, loaded the first time a view is
// built, so a run that never shows a web view never loads Qt WebEngine.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPointer>
#include <QWidget>

#include <iostream>

#include "Application.h"
#include "Controls.h"
#include "FrameworkInternal.h"
#include "HTMLViewerEngine.h"
#include "QtAccess.h"
#include "TestControl.h"

namespace {

// Qt WebEngine composites through a GL context shared with Qt's global one. Qt makes that context at
// start when Qt::AA_ShareOpenGLContexts is set before the application exists, but then every run loads
// the GL driver (under X11 with Mesa: LLVM, some 50 MiB and 50 ms) whether or not it shows a web view.
// Qt has no public way to make the global share context once the application exists (the attribute
// counts only before, QtWebEngineQuick::initialize() too), so it is made here with Qt's own setter,
// the way Qt makes it, before Qt WebEngine is loaded. The attribute itself is not set then: set late,
// it changes nothing but a warning, and Qt WebEngine, finding the context, asks for no more.
//
// The setter is exported by Qt GUI but is no public API: it is looked up in the loaded Qt GUI, never
// linked, so a Qt without it still starts the program. Such a Qt gets the attribute at start instead.
using SetGlobalShareContext = void (*)(QOpenGLContext*);

SetGlobalShareContext globalShareContextSetter() {
    static const SetGlobalShareContext setter =
        fwinternal::ShareContextSetterHidden()
            ? nullptr
            : reinterpret_cast<SetGlobalShareContext>(
                  dlsym(RTLD_DEFAULT, "_Z30qt_gl_set_global_share_contextP14QOpenGLContext"));
    return setter;
}

// False when Qt WebEngine has no shared context to find: loaded so, it would crash.
bool prepareSharedGLContext() {
    if (QOpenGLContext::globalShareContext()) return true;
    const SetGlobalShareContext setGlobalShareContext = globalShareContextSetter();
    if (!setGlobalShareContext) {
        std::cerr << "Kestrune: the web view is unavailable: there is no shared GL context for it" << std::endl;
        return false;
    }
    // Kept even when it can't be created (no GL, as offscreen), as Qt does: Qt WebEngine then draws in
    // software.
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    setGlobalShareContext(context);
    return true;
}

KestruneCreateWebViewEngine webViewFactory() {
    static bool tried = false;
    static KestruneCreateWebViewEngine factory = nullptr;
    if (tried) return factory;
    tried = true;

    if (!prepareSharedGLContext()) return nullptr;
    // Qt WebEngine reports its GL set-up on the terminal at every start (as information, in its own
    // category): nothing a user can act on. QT_LOGGING_RULES still turns it on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                         QStringLiteral("/../" KESTRUNE_PLUGIN_SUBDIR
                                                        "/libkestrune_webview.so"));
    // Kept loaded for the rest of the run: engines and their widgets live in it.
    void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        std::cerr << "Kestrune: the web view is unavailable: " << (error ? error : path.toStdString())
                  << std::endl;
        return nullptr;
    }
    factory = reinterpret_cast<KestruneCreateWebViewEngine>(dlsym(handle, KESTRUNE_WEBVIEW_FACTORY));
    if (!factory)
        std::cerr << "Kestrune: the web view is unavailable: " << path.toStdString()
                  << " has no engine" << std::endl;
    return factory;
}

// Stands in for the engine when the plug-in cannot be loaded: a note instead of a page.
class UnavailableEngine final : public HTMLViewerEngine {
public:
    explicit UnavailableEngine(QWidget* parent)
        : label_(new QLabel(QStringLiteral("The web view is unavailable."), parent)) {
        label_->setAlignment(Qt::AlignCenter);
        label_->setWordWrap(true);
    }
    QWidget* widget() const override { return label_; }
    bool hasPage() const override { return false; }
    QObject* profile() const override { return nullptr; }
    void loadUrl(const std::string&) override {}
    void reload() override {}
    std::string url() const override { return std::string(); }
    void edit(EditCommand) override {}
    void runJavaScript(const std::string&) override {}

private:
    QPointer<QLabel> label_;
};

}  // namespace

void fwinternal::prepareWebViewBeforeApplication() {
    if (globalShareContextSetter() || QCoreApplication::instance()) return;
    std::cerr << "Kestrune: this Qt cannot share its GL context late, so it makes it at start" << std::endl;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

HTMLViewer::HTMLViewer(Window& window, const std::string& name, Control* container)
    : Control(window, name, container) {
    QWidget* parent = container ? fwqt::widgetOf(*container) : fwqt::contentOf(window);
    if (KestruneCreateWebViewEngine create = webViewFactory()) engine_.reset(create(parent));
    if (!engine_) engine_ = std::make_unique<UnavailableEngine>(parent);
    fwinternal::ReportDestruction(engine_->profile(), "web profile");

    // The source is stored before the event so the handler reads this document's HTML.
    engine_->documentFinished = [this](const std::string& url, const std::string& html) {
        engine_->hasDocument = true;
        engine_->documentUrl = url;
        engine_->pageSource = html;
        DispatchEvent([this, url] {
            if (DocumentComplete) DocumentComplete(*this, url);
        });
    };
    attachWidget(engine_->widget());

    using Edit = HTMLViewerEngine::EditCommand;
    const std::pair<const char*, Edit> editItems[] = {
        {"EditClear", Edit::Clear}, {"EditCopy", Edit::Copy}, {"EditCut", Edit::Cut},
        {"EditPaste", Edit::Paste}, {"EditSelectAll", Edit::SelectAll}};
    for (const auto& item : editItems) {
        const Edit command = item.second;
        window.AddMenuHandler(item.first, [this, command] {
            engine_->edit(command);
            return true;
        });
    }
}

HTMLViewer::~HTMLViewer() = default;

void HTMLViewer::LoadURL(const std::string& url) { engine_->loadUrl(url); }

void HTMLViewer::Refresh(bool) {
    if (QWidget* w = engine_->widget()) w->update();
}

std::string HTMLViewer::PageSource() const { return engine_->pageSource; }

std::string HTMLViewer::CurrentURL() const {
    std::string url = engine_->url();
    return url.empty() ? engine_->documentUrl : url;
}

HTMLViewerEngine* HTMLViewer::engine() const { return engine_.get(); }
