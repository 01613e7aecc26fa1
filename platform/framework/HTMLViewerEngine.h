#pragma once
// Inside the platform only: what the web view needs of its engine. The engine lives in the plug-in
// library kestrune_webview (Qt WebEngine), loaded the first time a view is built; the framework itself
// never links Qt WebEngine. Both sides are built from this header by the same compiler.
#include <functional>
#include <string>

class QObject;
class QWidget;

class HTMLViewerEngine {
public:
    enum class EditCommand { Clear, Copy, Cut, Paste, SelectAll };

    virtual ~HTMLViewerEngine() = default;

    // The widget that shows the page (owned by the widget tree it was created in).
    virtual QWidget* widget() const = 0;
    // False when there is no page behind the view (the engine could not be loaded).
    virtual bool hasPage() const = 0;
    // The web profile behind the page (owned by the page); nil without a page.
    virtual QObject* profile() const = 0;
    // Starts loading and returns at once.
    virtual void loadUrl(const std::string& url) = 0;
    virtual void reload() = 0;
    // The address the page shows now.
    virtual std::string url() const = 0;
    virtual void edit(EditCommand command) = 0;
    // Runs a script in the main frame, result ignored (tests drive forms with it).
    virtual void runJavaScript(const std::string& script) = 0;

    // Called on the main thread when a main-frame document has ended loading, with its address and
    // the HTML the page holds at that moment.
    std::function<void(const std::string& url, const std::string& html)> documentFinished;

    // The framework's record of the last finished document.
    bool hasDocument = false;
    std::string documentUrl;
    std::string pageSource;
};

// The plug-in's factory: a new engine whose widget is a child of `parent`.
extern "C" {
typedef HTMLViewerEngine* (*KestruneCreateWebViewEngine)(QWidget* parent);
}
#define KESTRUNE_WEBVIEW_FACTORY "kestrune_create_webview_engine"
