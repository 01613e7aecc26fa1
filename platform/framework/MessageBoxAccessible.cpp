// Message boxes as assistive technology reads them: the box is an alert named by its title, and each
// of its texts is static text with that text, readable through the text interface too, so a screen
// reader reads the message out when the box appears.
#include <QAccessible>
#include <QAccessibleWidget>

#include "MessageBox.h"
#include "TextLabel.h"

namespace fwinternal {
namespace {

class AccessibleTextLabel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleTextLabel(TextLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override {
        return which == QAccessible::Name ? label()->text() : QAccessibleWidget::text(which);
    }

    // The text interface: reading, and the selection the mouse made; assistive technology changes
    // neither the text nor the selection of a label.
    QString text(int startOffset, int endOffset) const override {
        return label()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return label()->text().size(); }
    int selectionCount() const override {
        const auto [start, end] = label()->selectedRange();
        return start < end ? 1 : 0;
    }
    void selection(int index, int* startOffset, int* endOffset) const override {
        const auto [start, end] = label()->selectedRange();
        const bool any = index == 0 && start < end;
        *startOffset = any ? start : 0;
        *endOffset = any ? end : 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return label()->selectedRange().second; }
    void setCursorPosition(int) override {}
    QRect characterRect(int offset) const override {
        const QRect local = label()->characterRect(offset);
        return local.isEmpty() ? QRect() : QRect(label()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return label()->positionAt(QPointF(label()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // One run of plain text without attributes of its own.
        *startOffset = offset < 0 || offset > characterCount() ? -1 : 0;
        *endOffset = offset < 0 || offset > characterCount() ? -1 : characterCount();
        return QString();
    }

private:
    TextLabel* label() const { return static_cast<TextLabel*>(widget()); }
};

// Qt asks with the object's class name, then its base classes' names.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String(MessageBox::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<MessageBox*>(object), QAccessible::AlertMessage);
    if (className == QLatin1String(TextLabel::staticMetaObject.className()))
        return new AccessibleTextLabel(static_cast<TextLabel*>(object));
    return nullptr;
}
}  // namespace

void installMessageBoxAccessibility() { QAccessible::installFactory(accessibleFor); }

}  // namespace fwinternal
