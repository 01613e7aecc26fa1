#pragma once
// Inside the platform only: helpers shared by the GUI half of the framework.
#include <functional>
#include <memory>
#include <string>

#include <QImage>

class QMenuBar;
class QMessageBox;
class QPushButton;
class QWidget;
class MenuItem;
class Picture;
class Graphics;
class Control;
class MessageDialog;

namespace fwinternal {

// A Qt menu bar mirroring the model; choosing an item runs dispatchMenuItem.
QMenuBar* buildMenuBar(const std::shared_ptr<MenuItem>& model, QWidget* parent);
// What choosing a menu item does: the quit command, the front window's handler, or the Edit
// fallback on the focused text widget.
void dispatchMenuItem(const std::shared_ptr<MenuItem>& item);

// Pictures as Qt images.
QImage& imageOf(const Picture& picture);
std::shared_ptr<Picture> pictureFromImage(const QImage& image);
// Reads a picture file, ready to draw (premultiplied); a null image when it can't be read.
QImage readImage(const QString& path);
// A graphics context drawing into `target`; `onDraw` (may be empty) hears "caution x,y" / "note x,y".
std::unique_ptr<Graphics> makeGraphics(QImage* target, std::function<void(const std::string&)> onDraw);

// The application icon from the resources folder, or a plain generated one.
QImage applicationIconImage();

// The buttons a message box was given for a dialog's action, cancel and alternate buttons.
struct MessageBoxButtons {
    QPushButton* action = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* alternate = nullptr;
};
// Fills a message box with a dialog's icon, title, texts and buttons (and says which, when asked).
void fillMessageBox(QMessageBox& box, const MessageDialog& dialog, MessageBoxButtons* buttons);

// Before the Qt application exists: the web view makes the GL context it shares just before the first
// view; where Qt GUI offers no way to do that late, this asks Qt to make it at start.
void prepareWebViewBeforeApplication();

// Moves a control (and what it contains) by the anchoring rules after its parent grew by dx, dy.
void anchorControl(Control& control, int dx, int dy);
}  // namespace fwinternal
