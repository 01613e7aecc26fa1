#pragma once
// Inside the platform only: helpers shared by the GUI half of the framework.
#include <functional>
#include <memory>
#include <string>

#include <QImage>

class QMenuBar;
class QPushButton;
class QString;
class QWidget;
class MenuItem;
class Picture;
class Graphics;
class Control;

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

// A push button: Tab reaches it, a click leaves the keyboard where it was, and Return or Enter go on to
// its window, which presses its default button once per press.
QPushButton* newPushButton(const QString& caption);

// Before the Qt application exists: the web view makes the GL context it shares just before the first
// view; where Qt GUI offers no way to do that late, this asks Qt to make it at start.
void prepareWebViewBeforeApplication();

// The end of the run: every open window leaves the open list without its Close event, and its controls
// and widget go.
void releaseOpenWindows();

// Moves a control (and what it contains) by the anchoring rules after its parent grew by dx, dy.
void anchorControl(Control& control, int dx, int dy);
}  // namespace fwinternal
