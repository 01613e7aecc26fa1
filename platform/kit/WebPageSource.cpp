// The kit's path to a web view's page source: view -> main frame -> data source -> data.
#include "kit/WebPageSource.h"

#include "framework/Controls.h"
#include "framework/HTMLViewerEngine.h"

std::shared_ptr<WebDataSourceMBS> WebFrameMBS::dataSource() const {
    const HTMLViewerEngine* engine = view_.engine();
    if (!engine || !engine->hasDocument) return nullptr;
    return std::make_shared<WebDataSourceMBS>(view_.PageSource());
}

std::shared_ptr<WebFrameMBS> mainFrameMBS(const HTMLViewer& view) {
    const HTMLViewerEngine* engine = view.engine();
    if (!engine || !engine->hasPage()) return nullptr;
    return std::make_shared<WebFrameMBS>(view);
}
