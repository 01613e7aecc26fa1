#pragma once
// The web view's page source, as the kit reaches it: view -> main frame -> data source -> data.
#include <memory>
#include <string>

class HTMLViewer;

class WebDataSourceMBS {
public:
    explicit WebDataSourceMBS(std::string data) : data_(std::move(data)) {}
    const std::string& data() const { return data_; }

private:
    std::string data_;
};

class WebFrameMBS {
public:
    explicit WebFrameMBS(const HTMLViewer& view) : view_(view) {}
    // Nil while no document has finished.
    std::shared_ptr<WebDataSourceMBS> dataSource() const;

private:
    const HTMLViewer& view_;
};

// Nil when the view has no main frame.
std::shared_ptr<WebFrameMBS> mainFrameMBS(const HTMLViewer& view);
