#include "testing/UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include "framework/MessageBox.h"
#include "framework/QtAccess.h"
#include "framework/TextLabel.h"

namespace fwtest {
namespace {
struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

KeyStroke strokeOf(Key key) {
    switch (key) {
        case Key::Return: return {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
        case Key::Enter: return {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")};
        case Key::Escape: return {Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b))};
        case Key::Space: return {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
        case Key::Tab: return {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
        // The window system reports Shift+Tab as Backtab with Shift held.
        case Key::Backtab: return {Qt::Key_Backtab, Qt::ShiftModifier, QString()};
        case Key::A: return {Qt::Key_A, Qt::NoModifier, QStringLiteral("a")};
        case Key::Copy: return {Qt::Key_C, Qt::ControlModifier, QString(QChar(0x03))};
    }
    return {Qt::Key_unknown, Qt::NoModifier, QString()};
}

// Key events go where the keyboard is: the focus widget, or the active window without one.
QWidget* keyboardTarget() {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

// A press the keyboard repeats: Qt's test library sends none, so the event is made here.
void sendRepeated(const KeyStroke& stroke, QEvent::Type type) {
    QWidget* target = keyboardTarget();
    if (!target) return;
    QKeyEvent event(type, stroke.key, stroke.modifiers, stroke.text, /*autorep=*/true);
    QApplication::sendEvent(target, &event);
}
}  // namespace

void PressKey(Key key) {
    const KeyStroke stroke = strokeOf(key);
    if (QWidget* target = keyboardTarget()) QTest::keyClick(target, stroke.key, stroke.modifiers);
}

void KeyDown(Key key) {
    const KeyStroke stroke = strokeOf(key);
    if (QWidget* target = keyboardTarget()) QTest::keyPress(target, stroke.key, stroke.modifiers);
}

void HoldKey(Key key, int repeats) {
    KeyDown(key);
    RepeatKey(key, repeats);
}

void RepeatKey(Key key, int repeats) {
    const KeyStroke stroke = strokeOf(key);
    // Each repeat arrives as a release and a press, both marked as repeated.
    for (int i = 0; i < repeats; ++i) {
        sendRepeated(stroke, QEvent::KeyRelease);
        sendRepeated(stroke, QEvent::KeyPress);
    }
    if (QWidget* target = keyboardTarget()) QTest::keyRelease(target, stroke.key, stroke.modifiers);
}

void TypeKeys(const std::string& text) {
    if (QWidget* target = keyboardTarget()) QTest::keyClicks(target, QString::fromStdString(text));
}

void Click(Control& control) {
    if (QWidget* w = fwqt::widgetOf(control)) QTest::mouseClick(w, Qt::LeftButton);
}

bool ClickMessageBoxButton(const std::string& caption) {
    auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    for (QAbstractButton* button : box->buttonBox()->buttons()) {
        if (button->text() != QString::fromStdString(caption)) continue;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    return false;
}

bool ClickMessageBoxCloseBox() {
    auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->windowHandle()) return false;
    // The window system's close request goes to the box's window, which hands the box a spontaneous
    // close event.
    QCloseEvent close;
    QApplication::sendEvent(box->windowHandle(), &close);
    return true;
}

bool DragAlongMessageExplanation(int line) {
    auto* box = dynamic_cast<fwinternal::MessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    fwinternal::TextLabel* label = box->explanationLabel();
    const auto lines = label->shownLines();
    if (line < 0 || line >= static_cast<int>(lines.size())) return false;
    const QRectF shown = lines[line].rect;
    const QPoint from(0, qRound(shown.center().y()));
    const QPoint to(label->width() - 1, from.y());
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(label, to);
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

}  // namespace fwtest
