#pragma once
// The one shared menu bar: File, Edit, Help.
#include <memory>

#include "framework/Menu.h"

class mMenu : public MenuBar {
public:
    // The shared instance, built on first use.
    static std::shared_ptr<mMenu> Instance();
    void Constructor() override;

private:
    void Untitled0();  // File
    void Untitled1();  // Edit
    void Untitled2();  // Help

    static std::shared_ptr<mMenu> _implicitInstance;
};
