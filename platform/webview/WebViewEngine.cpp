// The web view engine on Qt WebEngine. Built as a plug-in library so a program that never shows a web
// view never loads Qt WebEngine.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include <memory>

#include "framework/HTMLViewerEngine.h"

namespace {

class WebViewEngine final : public HTMLViewerEngine {
public:
    explicit WebViewEngine(QWidget* parent) : alive_(std::make_shared<bool>(true)) {
        view_ = new QWebEngineView(parent);
        // Off the record: no cache or cookies on disk. Ownership runs view -> page -> profile, so
        // however the widget tree goes, the page is always deleted before its profile.
        auto* profile = new QWebEngineProfile();
        page_ = new QWebEnginePage(profile, view_);
        profile->setParent(page_);
        view_->setPage(page_);

        QObject::connect(page_, &QWebEnginePage::loadFinished, &context_, [this](bool) {
            onLoadFinished();
        });
    }

    ~WebViewEngine() override {
        // The widget belongs to its window; only stop talking to it.
        *alive_ = false;
    }

    QWidget* widget() const override { return view_; }
    bool hasPage() const override { return page_ != nullptr; }
    QObject* profile() const override { return page_ ? page_->profile() : nullptr; }

    void loadUrl(const std::string& url) override {
        if (page_) page_->load(QUrl::fromUserInput(QString::fromStdString(url)));
    }

    void reload() override {
        if (page_) page_->triggerAction(QWebEnginePage::Reload);
    }

    std::string url() const override {
        return page_ ? page_->url().toString().toStdString() : std::string();
    }

    void edit(EditCommand command) override {
        if (!page_) return;
        switch (command) {
        case EditCommand::Copy: page_->triggerAction(QWebEnginePage::Copy); break;
        case EditCommand::Cut: page_->triggerAction(QWebEnginePage::Cut); break;
        case EditCommand::Paste: page_->triggerAction(QWebEnginePage::Paste); break;
        case EditCommand::SelectAll: page_->triggerAction(QWebEnginePage::SelectAll); break;
        // WebEngine has no Delete action; the editing command does the same.
        case EditCommand::Clear: page_->runJavaScript(QStringLiteral("document.execCommand('delete')")); break;
        }
    }

    void runJavaScript(const std::string& script) override {
        if (page_) page_->runJavaScript(QString::fromStdString(script));
    }

private:
    void onLoadFinished() {
        if (!page_) return;
        std::string url = page_->url().toString().toStdString();
        // toHtml answers later; the engine may be gone by then.
        std::weak_ptr<bool> alive = alive_;
        QPointer<QWebEnginePage> page = page_;
        page_->toHtml([this, alive, page, url](const QString& html) {
            auto guard = alive.lock();
            if (!guard || !*guard || !page) return;
            if (documentFinished) documentFinished(url, html.toStdString());
        });
    }

    std::shared_ptr<bool> alive_;
    QObject context_;  // owns the signal connections: they end with the engine
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
};

}  // namespace

extern "C" Q_DECL_EXPORT HTMLViewerEngine* kestrune_create_webview_engine(QWidget* parent) {
    return new WebViewEngine(parent);
}
