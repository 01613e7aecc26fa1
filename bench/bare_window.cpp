// The start-up reference: a Qt program that shows one window the size of Kestrune's main window and
// nothing else. It carries the same first-paint report as the framework, so both are measured alike.
// With --label the window also shows one line of text, which makes the first paint load the fonts:
// a second reference that tells the font system's share from the program's own.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

#include "framework/FirstPaint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallFirstPaintReport();
    QWidget window;
    window.resize(558, 189);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        auto* label = new QLabel(QStringLiteral("Update Twitter Status"), &window);
        label->move(20, 20);
    }
    window.show();
    return app.exec();
}
