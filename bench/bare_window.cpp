// The start-up reference: a Qt program that shows one window the size of Kestrune's main window and
// nothing else. It carries the same first-paint report as the framework, so both are measured alike.
#include <QApplication>
#include <QWidget>

#include "framework/FirstPaint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallFirstPaintReport();
    QWidget window;
    window.resize(558, 189);
    window.show();
    return app.exec();
}
