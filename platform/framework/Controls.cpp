// Controls on Qt widgets. Every property is kept in the control too, so it reads back after the
// window's widgets are gone.
#include "Controls.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "Application.h"
#include "FrameworkInternal.h"
#include "Picture.h"
#include "QtAccess.h"

// State of every control, kept apart from its widget. The widget is a QPointer, so it reads null
// once Qt deletes the widget; each setter stores the value first and touches the widget only if it
// is still there.
struct Control::Impl {
    QPointer<QWidget> widget;
    // Context of every signal connection: deleted with the control, so no signal reaches a dead one.
    std::unique_ptr<QObject> guard = std::make_unique<QObject>();
    // Decides in originOf whether the stored window-relative position must be turned into one
    // relative to the container's widget.
    bool inContainer = false;  // the widget is a child of the container's widget

    // Window-relative pixels; a control whose setters were never called sits at (0,0) with an 80
    // by 22 size.
    int left = 0, top = 0, width = 80, height = 22;
    bool visible = true, enabled = true;
    bool lockLeft = true, lockTop = true, lockRight = false, lockBottom = false;
    int tabIndex = 0;
    bool tabStop = true, autoDeactivate = true;
    std::string helpTag;
    std::string accessibleName, accessibleDescription;
    std::string font = "System";
    // 0 keeps the size of the application font, because applyFont only sets a point size when this
    // is above 0.
    double textSize = 0;
    bool bold = false, italic = false, underline = false;
    int textUnit = 0;
    Color textColor;
    // False until SetTextColor runs, so that applyTextColor leaves the widget's own palette alone.
    bool hasTextColor = false;

    // Kinds' own state.
    std::string text;
    int textAlign = 0;
    // Counted in code points by the text area's change handler; 0 turns the check off.
    int limitText = 0;
    bool hideSelection = false;
    // True while this code edits a text area itself, so that its textChanged handler neither trims
    // the text again nor raises TextChange from inside that edit.
    bool internalChange = false;
    bool isDefault = false, isCancel = false;
    std::shared_ptr<Picture> backdrop;
    Color fillColor{0xFFFFFF}, borderColor{0x000000};
    int borderWidth = 1, ovalWidth = 10, ovalHeight = 10;
    // Kept as 64-bit numbers and brought into the int range of QProgressBar only by applyProgress.
    int64_t value = 0, maximum = 100;
};

namespace {
// Only the low 24 bits count as RGB, so 0x12FF0000 paints as pure red (0xFF0000).
QColor toQColor(Color c) { return QColor::fromRgb(c.rgb & 0xFFFFFF); }

// A help tag is plain text: Qt would read one that looks like markup as rich text, so that one goes
// escaped. Only that one: a plain tooltip is also what assistive technology reads as a description.
QString toolTipOf(const std::string& tag) {
    const QString text = QString::fromStdString(tag);
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// The control's origin in the coordinates of its widget's parent.
QPoint originOf(const Control& control) {
    // Positions are always stored relative to the window. A widget parented to its container's
    // widget needs the container's origin taken off: a container at (10,20) and a control at
    // (15,30) give a widget at (5,10).
    const Control* container = control.Container();
    if (container && control.impl().inContainer) return QPoint(container->impl().left, container->impl().top);
    return QPoint(0, 0);
}

void applyGeometry(const Control& control) {
    auto& i = control.impl();
    if (!i.widget) return;
    QPoint o = originOf(control);
    // A negative stored size stays as it is in the control, but the widget gets 0.
    i.widget->setGeometry(i.left - o.x(), i.top - o.y(), std::max(0, i.width), std::max(0, i.height));
}

void applyFont(const Control& control) {
    auto& i = control.impl();
    if (!i.widget) return;
    QFont f = QApplication::font();
    // SmallSystem scales the point size if the font has one, otherwise the pixel size, rounded and
    // at least 1: a 13 px font gives 13*0.85+0.5 = 11.55, so 11 px.
    if (i.font == "SmallSystem") {
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 0.85);
        else if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * 0.85 + 0.5)));
    } else if (!i.font.empty() && i.font != "System") {
        // Any other non-empty name is taken as a font family name.
        f.setFamily(QString::fromStdString(i.font));
    }
    // An explicit size wins over both branches above, the SmallSystem scaling included.
    if (i.textSize > 0) f.setPointSizeF(i.textSize);
    // The style flags are set every time, so clearing one takes effect as well.
    f.setBold(i.bold);
    f.setItalic(i.italic);
    f.setUnderline(i.underline);
    i.widget->setFont(f);
}

// A text area paints its selection in the palette's inactive colours while it lacks the focus; a
// hidden selection paints there as plain text.
void applySelectionColors(const Control& control) {
    auto& i = control.impl();
    if (!i.widget) return;
    QPalette pal = i.widget->palette();
    // Hidden: while the widget is inactive the highlight is transparent and the selected text
    // takes the active Text brush, so the selection cannot be told apart.
    if (i.hideSelection) {
        pal.setBrush(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        pal.setBrush(QPalette::Inactive, QPalette::HighlightedText, pal.brush(QPalette::Active, QPalette::Text));
    } else {
        // Not hidden: both inactive brushes come back from the application's palette for this
        // widget, which undoes an earlier hide.
        const QPalette standard = QApplication::palette(i.widget);
        pal.setBrush(QPalette::Inactive, QPalette::Highlight, standard.brush(QPalette::Inactive, QPalette::Highlight));
        pal.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     standard.brush(QPalette::Inactive, QPalette::HighlightedText));
    }
    i.widget->setPalette(pal);
}

void applyTextColor(const Control& control) {
    auto& i = control.impl();
    if (!i.widget || !i.hasTextColor) return;
    QPalette pal = i.widget->palette();
    QColor c = toQColor(i.textColor);
    // One colour covers the roles that labels (WindowText), text editors (Text) and buttons
    // (ButtonText) paint their text with.
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    i.widget->setPalette(pal);
    // A hidden selection copied the old Text brush into HighlightedText, so it has to be copied
    // again from the new one.
    if (i.hideSelection) applySelectionColors(control);
}

// Shifts the controls inside `container` (and theirs) with it.
void shiftContents(const Control& container, int dx, int dy) {
    // Goes through all the window's controls on each level and recurses into nested containers, so
    // the whole subtree moves by the same delta.
    for (auto& c : container.ParentWindow().Controls()) {
        if (c->Container() != &container) continue;
        c->impl().left += dx;
        c->impl().top += dy;
        // A widget parented to the container's widget moves with it in Qt; only widgets placed on
        // the content area need new geometry.
        if (!c->impl().inContainer) applyGeometry(*c);
        shiftContents(*c, dx, dy);
    }
}

void setRect(Control& control, int left, int top, int width, int height) {
    auto& i = control.impl();
    // The move delta (mx, my) shifts the contents; the size delta (rw, rh) is handed to the
    // children's anchoring.
    int mx = left - i.left, my = top - i.top, rw = width - i.width, rh = height - i.height;
    i.left = left;
    i.top = top;
    i.width = width;
    i.height = height;
    applyGeometry(control);
    if (mx || my) shiftContents(control, mx, my);
    // Only direct children are anchored here; an anchored child that changes size calls setRect in
    // turn and so anchors its own children.
    if (rw || rh)
        for (auto& c : control.ParentWindow().Controls())
            if (c->Container() == &control) fwinternal::anchorControl(*c, rw, rh);
}

// Runs a control's event handler (copied: the handler may replace itself).
template <class Fn, class... Args>
void fire(const Fn& member, Args&... args) {
    // The copy keeps the running function alive even if the handler assigns a new one to the
    // member while it runs.
    if (!member) return;
    auto handler = member;
    DispatchEvent([&] { handler(args...); });
}

// A surrogate pair counts as one character and a lone surrogate as one as well: "a" followed by an
// emoji is 3 UTF-16 units but 2 here.
int codePointCount(const QString& s) {
    int n = 0;
    for (int k = 0; k < s.size(); ++k) {
        if (s[k].isHighSurrogate() && k + 1 < s.size() && s[k + 1].isLowSurrogate()) ++k;
        ++n;
    }
    return n;
}

class CanvasWidget : public QWidget {
public:
    CanvasWidget(Canvas* owner, QObject* guard) : owner_(owner), guard_(guard) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // guard_ turns null once the control and its guard object are gone, so a widget that
        // outlives its control never reads owner_.
        if (!guard_) return;
        auto picture = owner_->Backdrop();
        if (!picture) return;
        QPainter p(this);
        // The picture is drawn unscaled at the widget's top-left corner.
        p.drawImage(0, 0, fwinternal::imageOf(*picture));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Only the left button counts; the position is in widget coordinates, which makes it
        // relative to the canvas.
        if (!guard_ || event->button() != Qt::LeftButton) return;
        QPoint pos = event->position().toPoint();
        int x = pos.x(), y = pos.y();
        Canvas& canvas = *owner_;
        fire(canvas.DoubleClick, canvas, x, y);
    }

private:
    Canvas* owner_;
    QPointer<QObject> guard_;
};

class RoundRectWidget : public QWidget {
public:
    RoundRectWidget(RoundRectangle* owner, QObject* guard) : owner_(owner), guard_(guard) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!guard_) return;
        auto& i = owner_->impl();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal bw = std::max(0, i.borderWidth);
        // Inset by half the pen width so that the stroke stays inside the widget: a border of 2
        // pulls each edge in by 1.
        QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.setBrush(toQColor(i.fillColor));
        if (bw > 0)
            p.setPen(QPen(toQColor(i.borderColor), bw));
        else
            p.setPen(Qt::NoPen);
        // The oval sizes are the corner's diameters, while Qt takes radii, hence the halving.
        p.drawRoundedRect(r, i.ovalWidth / 2.0, i.ovalHeight / 2.0);
    }

private:
    RoundRectangle* owner_;
    QPointer<QObject> guard_;
};
}  // namespace

namespace fwinternal {
// dx and dy are the container's change in size. A control locked right stretches when it is also
// locked left and moves otherwise; the same holds downward. If a container grows 40 px wider, a
// left+right lock adds 40 to the width and a right-only lock adds 40 to the left.
void anchorControl(Control& control, int dx, int dy) {
    auto& i = control.impl();
    int l = i.left, t = i.top, w = i.width, h = i.height;
    if (dx && i.lockRight) {
        if (i.lockLeft)
            w += dx;
        else
            l += dx;
    }
    if (dy && i.lockBottom) {
        if (i.lockTop)
            h += dy;
        else
            t += dy;
    }
    // setRect, and with it any further shifting and anchoring, runs only when something actually
    // changed.
    if (l != i.left || t != i.top || w != i.width || h != i.height) setRect(control, l, t, w, h);
}
}  // namespace fwinternal

namespace fwqt {
QWidget* widgetOf(const Control& control) { return control.impl().widget.data(); }
}  // namespace fwqt

// ---- Control

Control::Control(Window& window, const std::string& name, Control* container)
    : window_(window), name_(name), container_(container), d(std::make_unique<Impl>()) {}

Control::~Control() = default;

void Control::attachWidget(void* qwidget) {
    auto* w = static_cast<QWidget*>(qwidget);
    d->widget = w;
    // A control can have no widget at all; it then keeps its properties only in Impl.
    if (!w) return;
    QWidget* parent = nullptr;
    // The container's widget becomes the parent only if the container already has one; otherwise
    // the widget goes on the window's content area and keeps window-relative geometry.
    if (container_ && fwqt::widgetOf(*container_)) {
        parent = fwqt::widgetOf(*container_);
        d->inContainer = true;
    } else {
        parent = fwqt::contentOf(window_);
        d->inContainer = false;
    }
    // Qt hides a widget whenever its parent changes, which is why the stored visibility is applied
    // last.
    if (parent && w->parentWidget() != parent) w->setParent(parent);
    w->setObjectName(QString::fromStdString(name_));
    // Geometry comes after inContainer is set, because originOf reads that flag. The lines below
    // replay every stored property, so a widget attached later shows the control's current state.
    applyGeometry(*this);
    w->setEnabled(d->enabled);
    if (!d->helpTag.empty()) w->setToolTip(toolTipOf(d->helpTag));
    if (!d->accessibleName.empty()) w->setAccessibleName(QString::fromStdString(d->accessibleName));
    if (!d->accessibleDescription.empty())
        w->setAccessibleDescription(QString::fromStdString(d->accessibleDescription));
    applyFont(*this);
    applyTextColor(*this);
    w->setVisible(d->visible);
}

void* Control::widget() const { return d->widget.data(); }

int Control::Left() const { return d->left; }
// Each size and position setter goes through setRect, so a container also moves its contents and
// anchors its children.
void Control::SetLeft(int v) { setRect(*this, v, d->top, d->width, d->height); }
int Control::Top() const { return d->top; }
void Control::SetTop(int v) { setRect(*this, d->left, v, d->width, d->height); }
int Control::Width() const { return d->width; }
void Control::SetWidth(int v) { setRect(*this, d->left, d->top, v, d->height); }
int Control::Height() const { return d->height; }
void Control::SetHeight(int v) { setRect(*this, d->left, d->top, d->width, v); }
bool Control::Visible() const { return d->visible; }
void Control::SetVisible(bool v) {
    d->visible = v;
    if (d->widget) d->widget->setVisible(v);
}
bool Control::Enabled() const { return d->enabled; }
void Control::SetEnabled(bool v) {
    d->enabled = v;
    if (d->widget) d->widget->setEnabled(v);
}
// Lock flags take effect only when anchorControl runs at the container's next resize.
void Control::SetLockLeft(bool v) { d->lockLeft = v; }
void Control::SetLockTop(bool v) { d->lockTop = v; }
void Control::SetLockRight(bool v) { d->lockRight = v; }
void Control::SetLockBottom(bool v) { d->lockBottom = v; }
void Control::SetTabIndex(int v) { d->tabIndex = v; }
void Control::SetTabStop(bool v) {
    d->tabStop = v;
    // Out of the tab order a button takes no focus at all (it takes none from a click either).
    if (d->widget && !v)
        d->widget->setFocusPolicy(qobject_cast<QPushButton*>(d->widget) ? Qt::NoFocus : Qt::ClickFocus);
}
void Control::SetAutoDeactivate(bool v) { d->autoDeactivate = v; }
std::string Control::HelpTag() const { return d->helpTag; }
void Control::SetHelpTag(const std::string& tag) {
    d->helpTag = tag;
    // An empty tag is passed on as well, which clears the tooltip.
    if (d->widget) d->widget->setToolTip(toolTipOf(tag));
}
std::string Control::AccessibleName() const { return d->accessibleName; }
void Control::SetAccessibleName(const std::string& name) {
    d->accessibleName = name;
    if (d->widget) d->widget->setAccessibleName(QString::fromStdString(name));
}
std::string Control::AccessibleDescription() const { return d->accessibleDescription; }
// Qt tells assistive technology of the change, so a screen reader reads the description as it is now.
void Control::SetAccessibleDescription(const std::string& description) {
    d->accessibleDescription = description;
    if (d->widget) d->widget->setAccessibleDescription(QString::fromStdString(description));
}

std::string Control::TextFont() const { return d->font; }
// applyFont starts from the application font each time, so every style property set so far is
// applied together.
void Control::SetTextFont(const std::string& font) { d->font = font; applyFont(*this); }
double Control::TextSize() const { return d->textSize; }
void Control::SetTextSize(double points) { d->textSize = points; applyFont(*this); }
bool Control::Bold() const { return d->bold; }
void Control::SetBold(bool v) { d->bold = v; applyFont(*this); }
bool Control::Italic() const { return d->italic; }
void Control::SetItalic(bool v) { d->italic = v; applyFont(*this); }
bool Control::Underline() const { return d->underline; }
void Control::SetUnderline(bool v) { d->underline = v; applyFont(*this); }
void Control::SetTextUnit(int code) { d->textUnit = code; }
Color Control::TextColor() const { return d->textColor; }
void Control::SetTextColor(Color c) {
    d->textColor = c;
    // Once set, the colour stays in use; no setter here clears the flag.
    d->hasTextColor = true;
    applyTextColor(*this);
}

// ---- Label

namespace {
// Code 2 is right, 3 is centre and any other code is left. Multiline text sits at the top and a
// single line is centred vertically: code 3 with multiline gives HCenter|Top.
Qt::Alignment labelAlignment(int code, bool multiline) {
    Qt::Alignment h = Qt::AlignLeft;
    if (code == 2) h = Qt::AlignRight;
    if (code == 3) h = Qt::AlignHCenter;
    return h | (multiline ? Qt::AlignTop : Qt::AlignVCenter);
}
}  // namespace

Label::Label(Window& window, const std::string& name, Control* container) : Control(window, name, container) {
    auto* w = new QLabel;
    // Plain text format, so text that looks like markup is shown as it is.
    w->setTextFormat(Qt::PlainText);
    w->setAlignment(labelAlignment(0, false));
    attachWidget(w);
}

std::string Label::Text() const { return impl().text; }
void Label::SetText(const std::string& text) {
    impl().text = text;
    if (auto* w = static_cast<QLabel*>(widget())) w->setText(QString::fromStdString(text));
}
int Label::TextAlign() const { return impl().textAlign; }
void Label::SetTextAlign(int code) {
    impl().textAlign = code;
    // The vertical part follows the label's current word wrap.
    if (auto* w = static_cast<QLabel*>(widget())) w->setAlignment(labelAlignment(code, w->wordWrap()));
}
void Label::SetMultiline(bool v) {
    // Multiline, transparency and selectability live only on the widget, not in Impl.
    if (auto* w = static_cast<QLabel*>(widget())) {
        w->setWordWrap(v);
        w->setAlignment(labelAlignment(impl().textAlign, v));
    }
}
void Label::SetTransparent(bool v) {
    if (auto* w = static_cast<QLabel*>(widget())) w->setAutoFillBackground(!v);
}
void Label::SetSelectable(bool v) {
    if (auto* w = static_cast<QLabel*>(widget()))
        w->setTextInteractionFlags(v ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

// ---- TextArea

TextArea::TextArea(Window& window, const std::string& name, Control* container) : Control(window, name, container) {
    auto* w = new QPlainTextEdit;
    attachWidget(w);
    // The guard object is the connection's context, so destroying the control also ends the
    // connection.
    QObject::connect(w, &QPlainTextEdit::textChanged, impl().guard.get(), [this, w] {
        auto& i = impl();
        if (i.internalChange) return;
        QString s = w->toPlainText();
        // Characters over the limit, in code points: with a limit of 5 and 7 characters, excess is
        // 2.
        int excess = i.limitText > 0 ? codePointCount(s) - i.limitText : 0;
        if (excess > 0) {
            // Typing or pasting went past the limit: take back what was just inserted before the cursor.
            QTextCursor cursor = w->textCursor();
            int end = cursor.position(), start = end;
            // Steps back from the cursor one code point at a time, taking a surrogate pair as a
            // single step.
            while (excess > 0 && start > 0) {
                --start;
                if (start > 0 && s[start].isLowSurrogate() && s[start - 1].isHighSurrogate()) --start;
                --excess;
            }
            i.internalChange = true;
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            // Excess is left only when the cursor reached the start of the text; then the first
            // limitText code points are kept and the rest goes.
            if (excess > 0) {
                // Nothing left before the cursor: cut the end instead.
                QString rest = w->toPlainText();
                int keep = 0, n = 0;
                while (keep < rest.size() && n < i.limitText) {
                    // A high surrogate with a unit after it takes two units for one code point.
                    keep += (rest[keep].isHighSurrogate() && keep + 1 < rest.size()) ? 2 : 1;
                    ++n;
                }
                cursor.setPosition(keep);
                cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
            w->setTextCursor(cursor);
            i.internalChange = false;
        }
        // The stored text is refreshed, then TextChange is raised for every user edit, trimmed
        // ones included.
        i.text = w->toPlainText().toStdString();
        fire(TextChange, *this);
    });
}

std::string TextArea::Text() const {
    // With a widget the text is read live from it; the stored copy is only the fallback.
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) return w->toPlainText().toStdString();
    return impl().text;
}
void TextArea::SetText(const std::string& text) {
    auto& i = impl();
    i.text = text;
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) {
        // internalChange keeps the change handler out, so text set here is not trimmed to
        // LimitText.
        i.internalChange = true;
        w->setPlainText(QString::fromStdString(text));
        w->moveCursor(QTextCursor::End);
        i.internalChange = false;
        // The stored copy is read back from the widget, as the widget holds it.
        i.text = w->toPlainText().toStdString();
    }
    // Raised once per call, even without a widget.
    fire(TextChange, *this);
}
int TextArea::LimitText() const { return impl().limitText; }
// A negative limit becomes 0, which means no limit; a new limit is checked only at the next edit.
void TextArea::SetLimitText(int characters) { impl().limitText = std::max(0, characters); }
void TextArea::SetMultiline(bool v) {
    if (auto* w = static_cast<QPlainTextEdit*>(widget()))
        w->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
void TextArea::SetHasBorder(bool v) {
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) w->setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame);
}
void TextArea::SetScrollbarVertical(bool v) {
    if (auto* w = static_cast<QPlainTextEdit*>(widget()))
        w->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
void TextArea::SetScrollbarHorizontal(bool v) {
    if (auto* w = static_cast<QPlainTextEdit*>(widget()))
        w->setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
void TextArea::SetUseFocusRing(bool) {}
void TextArea::SetStyled(bool) {}
void TextArea::SetBackColor(Color c) {
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, toQColor(c));
        w->setPalette(pal);
    }
}
void TextArea::SetAlignment(int code) {
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) {
        QTextOption option = w->document()->defaultTextOption();
        // Only the horizontal part of the label alignment codes is used.
        option.setAlignment(labelAlignment(code, true) & Qt::AlignHorizontal_Mask);
        w->document()->setDefaultTextOption(option);
    }
}
void TextArea::SetHideSelection(bool v) {
    impl().hideSelection = v;
    applySelectionColors(*this);
}
void TextArea::SetAcceptTabs(bool v) {
    // Accepting tabs means the Tab key inserts a tab rather than moving the focus.
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) w->setTabChangesFocus(!v);
}
void TextArea::SetReadOnly(bool v) {
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) w->setReadOnly(v);
}
void TextArea::SetFocus() {
    if (auto* w = static_cast<QPlainTextEdit*>(widget())) w->setFocus();
}

// ---- PushButton

namespace {
class KeyButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Return and Enter are the window's: it presses its default button, whichever button has the focus.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Ignoring the key passes it on to the parent widgets.
            event->ignore();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};
}  // namespace

namespace fwinternal {
QPushButton* newPushButton(const QString& caption) {
    auto* button = new KeyButton(caption);
    // Without auto-default, a button that gets the focus does not become the default; only
    // SetDefault makes one.
    button->setAutoDefault(false);
    // Tab focus only, so a click does not give the button the focus.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}
}  // namespace fwinternal

PushButton::PushButton(Window& window, const std::string& name, Control* container)
    : Control(window, name, container) {
    auto* w = fwinternal::newPushButton(QString());
    attachWidget(w);
    QObject::connect(w, &QPushButton::clicked, impl().guard.get(), [this] { fire(Action, *this); });
}

std::string PushButton::Caption() const { return impl().text; }
void PushButton::SetCaption(const std::string& caption) {
    impl().text = caption;
    if (auto* w = static_cast<QPushButton*>(widget())) w->setText(QString::fromStdString(caption));
}
bool PushButton::Default() const { return impl().isDefault; }
void PushButton::SetDefault(bool v) {
    impl().isDefault = v;
    if (auto* w = static_cast<QPushButton*>(widget())) w->setDefault(v);
}
bool PushButton::Cancel() const { return impl().isCancel; }
// The cancel flag is only stored here.
void PushButton::SetCancel(bool v) { impl().isCancel = v; }
void PushButton::SetButtonStyle(int) {}
void PushButton::Push() {
    // A disabled button does nothing. With a widget, click() emits clicked, which raises Action
    // through the connection above; without one the handler is called directly.
    if (!Enabled()) return;
    if (auto* w = static_cast<QPushButton*>(widget()))
        w->click();
    else
        fire(Action, *this);
}

// ---- Canvas

Canvas::Canvas(Window& window, const std::string& name, Control* container) : Control(window, name, container) {
    // The widget holds a raw pointer to the control plus the guard that tells it whether the
    // control still exists.
    attachWidget(new CanvasWidget(this, impl().guard.get()));
}

std::shared_ptr<Picture> Canvas::Backdrop() const { return impl().backdrop; }
void Canvas::SetBackdrop(std::shared_ptr<Picture> picture) {
    impl().backdrop = std::move(picture);
    // update() asks for a repaint on a later pass of the event loop.
    if (auto* w = static_cast<QWidget*>(widget())) w->update();
}
void Canvas::SetDoubleBuffer(bool) {}
void Canvas::SetEraseBackground(bool) {}
void Canvas::SetAcceptFocus(bool v) {
    if (auto* w = static_cast<QWidget*>(widget())) w->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}
void Canvas::SetAcceptTabs(bool) {}

// ---- RoundRectangle

RoundRectangle::RoundRectangle(Window& window, const std::string& name, Control* container)
    : Control(window, name, container) {
    attachWidget(new RoundRectWidget(this, impl().guard.get()));
}

namespace {
void repaint(const Control& control) {
    // Each shape setter stores its value and then asks for a repaint; paintEvent reads Impl at
    // that time.
    if (control.impl().widget) control.impl().widget->update();
}
}  // namespace

Color RoundRectangle::FillColor() const { return impl().fillColor; }
void RoundRectangle::SetFillColor(Color c) { impl().fillColor = c; repaint(*this); }
Color RoundRectangle::BorderColor() const { return impl().borderColor; }
void RoundRectangle::SetBorderColor(Color c) { impl().borderColor = c; repaint(*this); }
int RoundRectangle::BorderWidth() const { return impl().borderWidth; }
void RoundRectangle::SetBorderWidth(int v) { impl().borderWidth = v; repaint(*this); }
void RoundRectangle::SetOvalWidth(int v) { impl().ovalWidth = v; repaint(*this); }
void RoundRectangle::SetOvalHeight(int v) { impl().ovalHeight = v; repaint(*this); }

// ---- ProgressBar

namespace {
void applyProgress(const Control& control) {
    auto* w = qobject_cast<QProgressBar*>(control.impl().widget.data());
    if (!w) return;
    // The value is clamped to 0 through the maximum: with a maximum of 100, 150 shows as 100 and
    // -5 as 0.
    int64_t max = control.impl().maximum, value = std::clamp<int64_t>(control.impl().value, 0, std::max<int64_t>(max, 0));
    // QProgressBar paints at once whenever the bar moves far enough (and always at its end), so a
    // download waited about a millisecond for each such report, the last one just before its window
    // closes. With updates off meanwhile, turning them on again asks for one paint at the next turn
    // of the event loop.
    const bool updates = w->updatesEnabled();
    w->setUpdatesEnabled(false);
    // A maximum of 0 or less gives Qt's busy bar.
    if (max <= 0) {
        w->setRange(0, 0);  // busy bar
    } else if (max <= INT_MAX) {
        w->setRange(0, static_cast<int>(max));
        w->setValue(static_cast<int>(value));
    } else {
        // Beyond int: show it in thousandths.
        w->setRange(0, 1000000);
        // Scaled into a range of 1000000: with a maximum of 5e9, a value of 2.5e9 shows as 500000.
        w->setValue(static_cast<int>(static_cast<double>(value) / static_cast<double>(max) * 1000000.0));
    }
    w->setUpdatesEnabled(updates);
}
}  // namespace

ProgressBar::ProgressBar(Window& window, const std::string& name, Control* container)
    : Control(window, name, container) {
    auto* w = new QProgressBar;
    w->setTextVisible(false);
    attachWidget(w);
    // Applies the defaults of 0 and 100 so the bar starts out empty.
    applyProgress(*this);
}

int64_t ProgressBar::Value() const { return impl().value; }
void ProgressBar::SetValue(int64_t v) { impl().value = v; applyProgress(*this); }
int64_t ProgressBar::Maximum() const { return impl().maximum; }
void ProgressBar::SetMaximum(int64_t v) { impl().maximum = v; applyProgress(*this); }

// ---- Timer

struct Timer::TimerImpl {
    // A QPointer, because the window's widget owns the QTimer and can delete it before the control
    // is gone.
    QPointer<QTimer> timer;
    // 0 off, 1 fires once, 2 repeats, as restart reads it.
    int mode = 0;
    int period = 1000;
};

Timer::Timer(Window& window, const std::string& name, Control* container)
    : Control(window, name, container), t(std::make_unique<TimerImpl>()) {
    // Parented to the window's widget: the timer goes with the window.
    t->timer = new QTimer(fwqt::widgetOf(window));
    QObject::connect(t->timer, &QTimer::timeout, impl().guard.get(), [this] {
        // Ticks that arrive while the window is not open raise no Action.
        if (!ParentWindow().IsOpen()) return;
        fire(Action, *this);
    });
}

Timer::~Timer() {
    // The timer is stopped at once and deleted later, but only if the window has not already
    // deleted it.
    if (t->timer) {
        t->timer->stop();
        t->timer->deleteLater();
    }
}

namespace {
void restart(QTimer* timer, int mode, int period) {
    if (!timer) return;
    timer->stop();
    // Every call stops the timer first. Mode 0 or a period of 0 or less leaves it stopped; mode 1
    // fires once and any other mode repeats.
    if (mode == 0 || period <= 0) return;
    timer->setSingleShot(mode == 1);
    timer->setInterval(period);
    timer->start();
}
}  // namespace

int Timer::Mode() const { return t->mode; }
void Timer::SetMode(int mode) {
    t->mode = mode;
    // Setting the mode or the period restarts the count even when the value is unchanged:
    // SetPeriod(500) with mode 2 starts a fresh 500 ms wait.
    restart(t->timer, t->mode, t->period);
}
int Timer::Period() const { return t->period; }
void Timer::SetPeriod(int milliseconds) {
    t->period = milliseconds;
    restart(t->timer, t->mode, t->period);
}
// Restarts with the current mode and period, so the full period has to pass again.
void Timer::Reset() { restart(t->timer, t->mode, t->period); }

// The test seam (TestSupport.h) lives here, where the timer's Qt side is known.
bool fwtest::TimerCounting(const Timer& timer) { return timer.t->timer && timer.t->timer->isActive(); }
