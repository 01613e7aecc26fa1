/*
 * Draws plain text through its own QTextDocument that wraps long words anywhere, and lets the user
 * select and copy that text with the mouse, the keyboard and a context menu. layOut sets the
 * document to the contents width before every paint, hit test or line query, while sizeForWidth
 * lays it out at a trial width for a moment and then puts the shown width back. The selection is a
 * QTextCursor on the same document; every change goes through select, which repaints. Ending a
 * drag or a double-click offers the text for middle-click pasting, and losing focus clears the
 * selection unless the window or a popup took focus.
 */
#include "TextLabel.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QtMath>

namespace fwinternal {

// Drawn by a text document set up as QLabel sets up its own for selectable plain text, so that it
// looks the same; only the wrap mode differs.
TextLabel::TextLabel(const QString& text, bool selectable, QWidget* parent)
    : QWidget(parent), text_(text), selectable_(selectable) {
    // A theme may give labels a font and palette of their own.
    const QFont labelFont = QApplication::font("QLabel");
    // Setting these only when they differ keeps the font and palette inherited otherwise, since
    // setFont and setPalette mark them as set on this widget.
    if (labelFont != QApplication::font(this)) setFont(labelFont);
    const QPalette labelPalette = QApplication::palette("QLabel");
    if (labelPalette != QApplication::palette(this)) setPalette(labelPalette);
    // Once the text wraps, its height depends on the width, so layouts must ask heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Only a click gives focus, so Tab passes over the label.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);

    document_.setUndoRedoEnabled(false);
    // With no margin, document coordinates differ from the label's only by
    // contentsRect().topLeft(), which the hit test, line and character rectangles and painting all
    // rely on.
    document_.setDocumentMargin(0);
    document_.setDefaultFont(font());
    QTextOption option = document_.defaultTextOption();
    option.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Breaks between words where it can and inside a word only when one word is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_.setDefaultTextOption(option);
    document_.setPlainText(text);
    // Created after setPlainText, so the cursor starts at position 0 of the final text.
    selection_ = QTextCursor(&document_);
}

std::vector<TextLabel::ShownLine> TextLabel::shownLines() const {
    layOut();
    std::vector<ShownLine> shown;
    // Each block is one "\n"-separated line of the text, and each QTextLine of its layout is one
    // row after wrapping.
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = contentsRect().topLeft() + layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            shown.push_back({block.text().mid(line.textStart(), line.textLength()),
                             line.naturalTextRect().translated(origin)});
        }
    }
    return shown;
}

QRect TextLabel::characterRect(int position) const {
    layOut();
    const QTextBlock block = document_.findBlock(position);
    // Positions below 0 or at or past the end of the text give an empty rectangle.
    if (position < 0 || position >= text_.size() || !block.isValid()) return QRect();
    const QTextLayout* layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) return QRect();
    const qreal left = line.cursorToX(inBlock);
    const qreal right = line.cursorToX(inBlock + 1);
    const QPointF origin = contentsRect().topLeft() + layout->position();
    // The width runs between the cursor positions on either side of the character; min and abs
    // cover right-to-left text, where a left of 30 and a right of 22 give x 22 and width 8.
    return QRectF(std::min(left, right), line.y(), std::abs(right - left), line.height())
        .translated(origin)
        .toAlignedRect();
}

std::pair<int, int> TextLabel::selectedRange() const {
    return {selection_.selectionStart(), selection_.selectionEnd()};
}

void TextLabel::layOut() const {
    const int width = contentsRect().width();
    // setTextWidth only when the width changed, because it throws the layout away.
    if (document_.textWidth() != width) document_.setTextWidth(width);
    // documentSize forces every block to be laid out, so block layouts hold their lines before
    // they are read.
    document_.documentLayout()->documentSize();  // lays out every block
}

// As QLabel measures: never narrower than its minimum width; a negative width asks for a pleasing
// shape.
QSize TextLabel::sizeForWidth(int width) const {
    ensurePolished();
    if (minimumWidth() > 0) width = std::max(width, minimumWidth());
    const QMargins margins = contentsMargins();
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const qreal shownWidth = document_.textWidth();
    // A whole width of 200 with margins of 4 and 4 leaves 192 for the text, never below 0.
    const qreal textWidth = std::max(width - extra.width(), 0);
    // A negative width lets adjustSize choose the document's own width, and the trial width goes
    // unused.
    if (width < 0)
        document_.adjustSize();
    else if (textWidth != shownWidth)
        document_.setTextWidth(textWidth);
    const QSizeF size = document_.size();
    // Puts the shown width back, so painting and hit tests keep the label's own layout.
    if (document_.textWidth() != shownWidth) document_.setTextWidth(shownWidth);
    // Rounding up keeps a fractional size from cutting off the last pixel; margins are added back,
    // and the result is never below minimumSize.
    return (QSize(qCeil(size.width()), qCeil(size.height())) + extra).expandedTo(minimumSize());
}

QSize TextLabel::sizeHint() const { return sizeForWidth(-1); }

// As narrow as its widest character; one line high.
QSize TextLabel::minimumSizeHint() const {
    const QSize hint = sizeHint();
    // At width 0 every break is taken, which leaves the widest single character; with no width
    // limit, each "\n" line takes one row, and the lesser height is used.
    return QSize(sizeForWidth(0).width(), std::min(hint.height(), sizeForWidth(QWIDGETSIZE_MAX).height()));
}

int TextLabel::heightForWidth(int width) const { return sizeForWidth(width).height(); }

void TextLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        document_.setDefaultFont(font());
        // Size hints depend on the font, so layouts must ask again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void TextLabel::paintEvent(QPaintEvent*) {
    layOut();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    if (selection_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = selection_;
        // The selection shows in active highlight colours only while the label has focus.
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selected.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selected.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        // The style may ask for the highlight to span the whole line.
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selected.format.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append(selected);
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.translate(area.topLeft());
    // Drawing is clipped to the contents, so text never paints over the margins.
    painter.setClipRect(QRect(QPoint(0, 0), area.size()));
    document_.documentLayout()->draw(&painter, context);
}

int TextLabel::positionAt(const QPointF& point) const {
    layOut();
    // FuzzyHit gives the nearest position even when the point lies between or beyond characters.
    return document_.documentLayout()->hitTest(point - contentsRect().topLeft(), Qt::FuzzyHit);
}

void TextLabel::select(const QTextCursor& selection) {
    selection_ = selection;
    update();
}

void TextLabel::selectAll() {
    // A copy of selection_ stays on document_, so select can take it.
    QTextCursor all = selection_;
    all.select(QTextCursor::Document);
    select(all);
}

// To the clipboard, or to the selection a middle click pastes (where the system has one).
void TextLabel::copySelection(QClipboard::Mode mode) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!selection_.hasSelection()) return;
    // Where the system has no selection clipboard, nothing is copied.
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return;
    clipboard->setText(selection_.selection().toPlainText(), mode);
}

void TextLabel::mousePressEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = positionAt(event->position());
    if (at < 0) return;
    QTextCursor cursor = selection_;
    // Shift keeps the old anchor and extends the selection; a plain click collapses it at the
    // clicked position.
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    cursor.setPosition(at, extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    select(cursor);
    // Later moves extend the selection only for a drag that began with this press.
    dragging_ = true;
}

void TextLabel::mouseMoveEvent(QMouseEvent* event) {
    // Without a drag started here and the left button held, the move goes to the base class.
    const int at = dragging_ && (event->buttons() & Qt::LeftButton) ? positionAt(event->position()) : -1;
    if (at < 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    QTextCursor cursor = selection_;
    cursor.setPosition(at, QTextCursor::KeepAnchor);
    select(cursor);
}

void TextLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    // copySelection ignores an empty selection, so a plain click leaves the selection clipboard as
    // it was.
    copySelection(QClipboard::Selection);
}

void TextLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    const int at = selectable_ && event->button() == Qt::LeftButton ? positionAt(event->position()) : -1;
    if (at < 0) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    QTextCursor cursor = selection_;
    cursor.setPosition(at);
    // Selects the word around the double-clicked position.
    cursor.select(QTextCursor::WordUnderCursor);
    select(cursor);
    copySelection(QClipboard::Selection);
}

// Copy and Select All; every other key goes on to the window (Return, Escape, Tab).
void TextLabel::keyPressEvent(QKeyEvent* event) {
    if (selectable_ && event->matches(QKeySequence::Copy)) {
        copySelection(QClipboard::Clipboard);
    } else if (selectable_ && event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else {
        // Passing on unused keys lets the window react to Return, Escape and Tab.
        QWidget::keyPressEvent(event);
    }
}

void TextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_) {
        // Ignored, so a parent may show its own menu.
        event->ignore();
        return;
    }
    auto* menu = new QMenu(this);
    // The menu deletes itself when it closes, so menus don't pile up as children of the label.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The text after the tab is the platform's shortcut text, which QMenu shows in a column of its
    // own.
    const auto withKeys = [](const char* caption, QKeySequence::StandardKey key) {
        return QString::fromLatin1(caption) + QLatin1Char('\t') +
               QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction* copy = menu->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")),
                                    withKeys("&Copy", QKeySequence::Copy), this,
                                    [this] { copySelection(QClipboard::Clipboard); });
    copy->setEnabled(selection_.hasSelection());
    menu->addSeparator();
    menu->addAction(withKeys("Select All", QKeySequence::SelectAll), this, [this] { selectAll(); });
    // popup returns at once; the actions run later through their lambdas.
    menu->popup(event->globalPos());
}

// The selection shows in the colours of a focused or unfocused text; it goes when the keyboard moves
// elsewhere in the window.
void TextLabel::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TextLabel::focusOutEvent(QFocusEvent* event) {
    // A window switch or a popup, such as this label's own context menu, keeps the selection so
    // Copy still has it; any other focus move clears it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        QTextCursor cleared = selection_;
        cleared.clearSelection();
        selection_ = cleared;
    }
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace fwinternal
