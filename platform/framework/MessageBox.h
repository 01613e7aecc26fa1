#pragma once
// Inside the platform only: the message box behind MessageDialog. Both texts are plain text by
// construction. It opens with the keyboard on the box itself, so nothing typed as it appears presses
// a button: Return presses the default (action) button and Escape the cancel button, Tab reaches the
// buttons and Space then presses the focused one. A box the user did not ask for may first hold off
// all input for a moment, its buttons disabled.
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class MessageDialog;

namespace fwinternal {

class TextLabel;

class MessageBox : public QDialog {
    Q_OBJECT  // its class name is what assistive technology is given a reader for

public:
    enum class Pressed { None, Action, Cancel, Alternate };

    MessageBox(const MessageDialog& dialog, QWidget* parent);

    Pressed pressed() const { return pressed_; }
    QLabel* iconLabel() const { return icon_; }
    TextLabel* messageLabel() const { return message_; }
    TextLabel* explanationLabel() const { return explanation_; }
    QDialogButtonBox* buttonBox() const { return buttons_; }

    // For `milliseconds` from when it is shown, keys, clicks and the close box do nothing.
    void holdInputFor(int milliseconds);

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the close box.
    void reject() override;

private:
    // Closes the box as pressed by `which`.
    void press(Pressed which);
    void fitSize();

    QLabel* icon_ = nullptr;
    TextLabel* message_ = nullptr;
    TextLabel* explanation_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* action_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* alternate_ = nullptr;
    Pressed pressed_ = Pressed::None;
    int holdMilliseconds_ = 0;
    bool holding_ = false;
};

// Lets assistive technology read message boxes (once the Qt application exists).
void installMessageBoxAccessibility();

}  // namespace fwinternal
