// Modal dialogs: message boxes of our own, and QFileDialog; in test mode they record and answer at
// once (message boxes show and take the test's input when it asks for them).
#include "Dialogs.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTimer>

#include "FileType.h"
#include "FrameworkApplication.h"
#include "FrameworkInternal.h"
#include "Files.h"
#include "MessageBox.h"
#include "QtAccess.h"
#include "QuitSignal.h"
#include "Recorder.h"
#include "TextLabel.h"
#include "Window.h"

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

MessageDialogButton* presetAnswer(MessageDialog& dialog) {
    auto& r = fwinternal::recorder();
    fwtest::Answer answer = r.nextAnswer.value_or(fwtest::Answer::Action);
    r.nextAnswer.reset();
    switch (answer) {
        case fwtest::Answer::Cancel: return &dialog.CancelButton;
        case fwtest::Answer::Alternate: return &dialog.AlternateActionButton;
        default: return &dialog.ActionButton;
    }
}

std::shared_ptr<FolderItem> presetFile() {
    auto& r = fwinternal::recorder();
    auto file = std::move(r.nextFile);
    r.nextFile.reset();
    return file;
}

// Line ends as the program writes them ("\r", "\r\n" or "\n") become the label's line breaks.
QString plainLines(const std::string& text) {
    QString s = qs(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// The widest a text may be: each line of the program's own texts stays whole; a longer line (a
// server's text, say) wraps at this cap, which leaves the box well inside the screen.
int maxTextWidth(const QWidget& box) {
    constexpr int kMaxWidth = 720;
    const QScreen* screen = box.screen();
    return screen ? std::min(kMaxWidth, screen->availableGeometry().width() * 3 / 4) : kMaxWidth;
}

// Wide enough for the label's longest line, up to the cap.
int textWidth(const fwinternal::TextLabel& label, const QWidget& box) {
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line) + 1);
    return std::min(widest, maxTextWidth(box));
}

// Test mode: the dialog is recorded, with its parent window's title, and answers at once.
void record(fwtest::ShownDialog shown, Window* parent) {
    if (parent) shown.parentTitle = parent->Title();
    fwinternal::recordDialog(shown);
}

// A dialog within a parent window is that window's child and modal to it only.
QWidget* parentWidget(Window* parent) { return parent ? fwqt::widgetOf(*parent) : nullptr; }

// Runs a file dialog; the chosen file, or nil when cancelled.
std::shared_ptr<FolderItem> chosenFile(QFileDialog& box) {
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return nullptr;
    return std::make_shared<FolderItem>(box.selectedFiles().first().toStdString());
}

int unpromptedHoldMilliseconds() {
    constexpr int kHold = 1000;
    return fwinternal::testMode() ? fwinternal::recorder().unpromptedBoxHold.value_or(kHold) : kHold;
}

MessageDialogButton* buttonOf(MessageDialog& dialog, fwinternal::MessageBox::Pressed pressed) {
    using Pressed = fwinternal::MessageBox::Pressed;
    switch (pressed) {
        case Pressed::Action: return &dialog.ActionButton;
        case Pressed::Cancel: return &dialog.CancelButton;
        case Pressed::Alternate: return &dialog.AlternateActionButton;
        default: return nullptr;
    }
}

MessageDialogButton* showMessage(MessageDialog& dialog, Window* parent) {
    fwtest::ShownDialog shown;
    if (fwinternal::testMode()) {
        shown.kind = "message";
        shown.icon = dialog.Icon;
        shown.title = dialog.Title;
        shown.message = dialog.Message;
        shown.explanation = dialog.Explanation;
        shown.actionCaption = dialog.ActionButton.Caption;
        shown.cancelCaption = dialog.CancelButton.Caption;
        shown.cancelVisible = dialog.CancelButton.Visible;
        if (!fwinternal::recorder().showMessageBoxes) {
            MessageDialogButton* answer = presetAnswer(dialog);
            record(shown, parent);
            return answer;
        }
    }

    fwinternal::MessageBox box(dialog, parentWidget(parent));
    if (parent) box.setWindowModality(Qt::WindowModal);
    // A box the user's own key or click did not open (a timer's, a reply's) may appear while they type
    // or click elsewhere: what they meant for something else must not answer it.
    if (!fwinternal::handlingUserAction()) box.holdInputFor(unpromptedHoldMilliseconds());
    if (fwinternal::testMode()) {
        // The test sees the box as it appears and answers it with real input from its hook; a box
        // still open after that closes with no button pressed.
        QTimer::singleShot(0, &box, [&] {
            fwtest::WaitUntil([&] { return QApplication::activeWindow() == &box; }, 5000);
            shown.box = fwinternal::viewOf(box);
            record(shown, parent);
            if (box.isVisible()) box.done(QDialog::Rejected);
        });
    }
    box.exec();
    // Ended with no button pressed (the program quit meanwhile): nothing was chosen.
    if (box.pressed() == fwinternal::MessageBox::Pressed::None && !fwinternal::testMode())
        return &dialog.CancelButton;
    return buttonOf(dialog, box.pressed());
}

std::shared_ptr<FolderItem> showSave(SaveAsDialog& dialog, Window* parent) {
    std::string initial = dialog.InitialDirectory ? dialog.InitialDirectory->NativePath() : std::string();
    if (fwinternal::testMode()) {
        fwtest::ShownDialog shown;
        shown.kind = "save";
        shown.title = dialog.Title;
        shown.prompt = dialog.PromptText;
        shown.suggestedFileName = dialog.SuggestedFileName;
        shown.initialDirectory = initial;
        auto file = presetFile();
        record(shown, parent);
        return file;
    }
    QFileDialog box(parentWidget(parent));
    if (parent) box.setWindowModality(Qt::WindowModal);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setWindowTitle(qs(dialog.Title.empty() ? dialog.PromptText : dialog.Title));
    if (!dialog.PromptText.empty()) box.setLabelText(QFileDialog::FileName, qs(dialog.PromptText));
    if (!initial.empty()) box.setDirectory(qs(initial));
    if (!dialog.SuggestedFileName.empty()) box.selectFile(qs(dialog.SuggestedFileName));
    return chosenFile(box);
}
}  // namespace

namespace fwinternal {
namespace {
// The icon for a dialog's icon code, and the kind of box it tells a screen reader.
struct BoxIcon {
    QStyle::StandardPixmap pixmap;
    const char* kind;
};
BoxIcon iconFor(int code) {
    switch (code) {
        case 1: return {QStyle::SP_MessageBoxWarning, "Warning"};
        case 2: return {QStyle::SP_MessageBoxCritical, "Stop"};
        case 3: return {QStyle::SP_MessageBoxQuestion, "Question"};
        default: return {QStyle::SP_MessageBoxInformation, "Information"};
    }
}

// Both texts may come from outside (an update page): shown as they are, never as markup, each line
// on a line of its own, and a line too long for the box wraps, even inside a word.
TextLabel* textLabel(const std::string& text, QWidget* parent) {
    const auto interaction = Qt::TextInteractionFlags(
        parent->style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, parent));
    return new TextLabel(plainLines(text), interaction.testFlag(Qt::TextSelectableByMouse), parent);
}
}  // namespace

MessageBox::MessageBox(const MessageDialog& dialog, QWidget* parent) : QDialog(parent) {
    setWindowTitle(dialog.Title.empty() ? QStringLiteral("Kestrune") : qs(dialog.Title));
    icon_ = new QLabel(this);
    icon_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const BoxIcon icon = iconFor(dialog.Icon);
    icon_->setPixmap(style()->standardIcon(icon.pixmap, nullptr, this)
                         .pixmap(QSize(iconSize, iconSize), devicePixelRatio()));
    icon_->setAccessibleName(QString::fromLatin1(icon.kind));
    message_ = textLabel(dialog.Message, this);
    explanation_ = textLabel(dialog.Explanation, this);
    explanation_->setContentsMargins(0, 7, 0, 7);  // apart from the message and the buttons

    // The button box orders the buttons by their roles as the desktop does.
    buttons_ = new QDialogButtonBox(this);
    buttons_->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    auto add = [this](const MessageDialogButton& button, QDialogButtonBox::ButtonRole role) -> QPushButton* {
        if (!button.Visible) return nullptr;
        QPushButton* made = newPushButton(qs(button.Caption));
        buttons_->addButton(made, role);
        return made;
    };
    action_ = add(dialog.ActionButton, QDialogButtonBox::AcceptRole);
    alternate_ = add(dialog.AlternateActionButton, QDialogButtonBox::DestructiveRole);
    cancel_ = add(dialog.CancelButton, QDialogButtonBox::RejectRole);
    if (action_) action_->setDefault(true);
    QObject::connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* clicked) {
        if (clicked == action_) press(Pressed::Action);
        else if (clicked == cancel_) press(Pressed::Cancel);
        else if (clicked == alternate_) press(Pressed::Alternate);
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon_, 0, 0, 2, 1, Qt::AlignTop);
    grid->addItem(new QSpacerItem(7, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 1, 2, 1);
    grid->addWidget(message_, 0, 2);
    grid->addWidget(explanation_, 1, 2);
    grid->addWidget(buttons_, 2, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetNoConstraint);

    // The keyboard starts on the box itself, not on a button: only Return and Escape act at once.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    // Sized before it is shown, so that it is placed by its real size.
    ensurePolished();
    fitSize();
}

void MessageBox::press(Pressed which) {
    pressed_ = which;
    done(which == Pressed::Cancel ? QDialog::Rejected : QDialog::Accepted);
}

void MessageBox::holdInputFor(int milliseconds) {
    holdMilliseconds_ = milliseconds;
    holding_ = milliseconds > 0;
    buttons_->setEnabled(!holding_);
}

void MessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // As a stock message box does: a screen reader reads the box out as it appears.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (!holding_) return;
    // Never early: a precise timer does not fire before its time.
    QTimer::singleShot(holdMilliseconds_, Qt::PreciseTimer, this, [this] {
        holding_ = false;
        buttons_->setEnabled(true);
    });
}

void MessageBox::reject() {
    if (holding_) return;
    if (cancel_) {
        press(Pressed::Cancel);
        return;
    }
    // No cancel button: a single button is pressed, as there is no other way out; with several the
    // user has to choose one.
    const QList<QAbstractButton*> shown = buttons_->buttons();
    if (shown.size() > 1) return;
    if (shown.isEmpty()) press(Pressed::Cancel);
    else press(shown.first() == action_ ? Pressed::Action : Pressed::Alternate);
}

// As wide as the longer text needs (up to the cap), as high as the wrapped texts need at that width.
void MessageBox::fitSize() {
    message_->setMinimumWidth(textWidth(*message_, *this));
    explanation_->setMinimumWidth(textWidth(*explanation_, *this));
    QLayout* grid = layout();
    grid->activate();
    int width = grid->totalMinimumSize().width();
    // The title has to fit in the title bar too.
    const QFontMetrics titleMetrics(QApplication::font("QMdiSubWindowTitleBar"));
    width = std::max(width, std::min(titleMetrics.horizontalAdvance(windowTitle()) + 50, maxTextWidth(*this)));
    const int height =
        grid->hasHeightForWidth() ? grid->totalHeightForWidth(width) : grid->totalMinimumSize().height();
    setFixedSize(width, height);
}
}  // namespace fwinternal

MessageDialog::MessageDialog() {
    ActionButton.Caption = "OK";
    ActionButton.Visible = true;
    CancelButton.Caption = "Cancel";
    CancelButton.Visible = false;
    AlternateActionButton.Caption = "";
    AlternateActionButton.Visible = false;
}

// Once a quit signal has come, no box is shown: the program is on its way out, as the user asked.
MessageDialogButton* MessageDialog::ShowModal() {
    return quitsignal::Pending() ? nullptr : showMessage(*this, nullptr);
}
MessageDialogButton* MessageDialog::ShowModalWithin(Window& parent) {
    return quitsignal::Pending() ? nullptr : showMessage(*this, &parent);
}

std::shared_ptr<FolderItem> SaveAsDialog::ShowModal() { return showSave(*this, nullptr); }
std::shared_ptr<FolderItem> SaveAsDialog::ShowModalWithin(Window& parent) { return showSave(*this, &parent); }

namespace {
// Each named type gives its extensions; a type without extensions, or no known type, admits any file
// (an empty list).
QStringList nameFiltersFor(const std::string& filter) {
    QStringList filters;
    bool anyFile = false;
    for (const QString& name : qs(filter).split(';', Qt::SkipEmptyParts)) {
        RegisteredFileType type;
        if (!FindRegisteredFileType(name.trimmed().toStdString(), &type)) continue;
        QStringList patterns;
        for (const QString& ext : qs(type.extensions).split(';', Qt::SkipEmptyParts)) {
            QString e = ext.trimmed();
            if (e.startsWith('.')) e.remove(0, 1);
            if (!e.isEmpty()) patterns << "*." + e;
        }
        if (patterns.isEmpty())
            anyFile = true;
        else
            filters << qs(type.name) + " (" + patterns.join(' ') + ")";
    }
    if (anyFile) return QStringList();
    return filters;
}
}  // namespace

std::shared_ptr<FolderItem> GetOpenFolderItem(const std::string& filter) {
    QStringList filters = nameFiltersFor(filter);
    if (fwinternal::testMode()) {
        fwtest::ShownDialog shown;
        shown.kind = "open";
        shown.filter = filter;
        for (const QString& f : filters) shown.nameFilters.push_back(f.toStdString());
        auto file = presetFile();
        record(shown, nullptr);
        return file;
    }
    QFileDialog box;
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFile);
    if (!filters.isEmpty()) box.setNameFilters(filters);
    return chosenFile(box);
}
