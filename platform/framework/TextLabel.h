#pragma once
// Inside the platform only: a label for text that may come from outside. It takes plain text only and
// looks as a selectable QLabel does, but a word too long for a line (a path, a URL, a server's token)
// breaks where it meets the edge instead of being cut off there; QLabel breaks only between words.
#include <utility>
#include <vector>

#include <QClipboard>
#include <QRectF>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

namespace fwinternal {

class TextLabel : public QWidget {
    Q_OBJECT  // its class name is what assistive technology is given a reader for

public:
    // Each "\n" starts a line. `selectable`: the text can be selected with the mouse and copied.
    TextLabel(const QString& text, bool selectable, QWidget* parent);

    QString text() const { return text_; }

    // A line as the label draws it at its present width: the part of the text it shows and where, in
    // the label's coordinates.
    struct ShownLine {
        QString text;
        QRectF rect;
    };
    std::vector<ShownLine> shownLines() const;
    // Where the character at `position` of text() is drawn, in the label's coordinates; empty when
    // there is none.
    QRect characterRect(int position) const;
    // The position in text() nearest to `point` (label's coordinates), -1 when there is none.
    int positionAt(const QPointF& point) const;
    // The selected part of text() as [start, end); start == end when nothing is selected.
    std::pair<int, int> selectedRange() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Lays the text out at the label's present width.
    void layOut() const;
    // The size the text needs at `width` (the whole label's), margins included.
    QSize sizeForWidth(int width) const;
    void select(const QTextCursor& selection);
    void selectAll();
    void copySelection(QClipboard::Mode mode) const;

    QString text_;
    bool selectable_ = false;
    // Laid out at the label's width; measuring lays it out at other widths for a moment.
    mutable QTextDocument document_;
    QTextCursor selection_;
    bool dragging_ = false;
};

}  // namespace fwinternal
