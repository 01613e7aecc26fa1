// Modal dialogs on QMessageBox and QFileDialog; in test mode they record and answer at once.
#include "Dialogs.h"

#include <algorithm>

#include <QFileDialog>
#include <QFontMetrics>
#include <QScreen>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "FileType.h"
#include "FrameworkInternal.h"
#include "Files.h"
#include "QtAccess.h"
#include "Recorder.h"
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

// Wide enough that each line of the program's own texts stays whole; a longer line (a server's text,
// say) wraps at the cap, which leaves the box well inside the screen.
int explanationWidth(const QLabel& label, const QWidget& box) {
    constexpr int kMaxWidth = 720;
    const QScreen* screen = box.screen();
    const int cap = screen ? std::min(kMaxWidth, screen->availableGeometry().width() * 3 / 4) : kMaxWidth;
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line) + 1);
    return std::min(widest, cap);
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

MessageDialogButton* showMessage(MessageDialog& dialog, Window* parent) {
    if (fwinternal::testMode()) {
        fwtest::ShownDialog shown;
        shown.kind = "message";
        shown.icon = dialog.Icon;
        shown.title = dialog.Title;
        shown.message = dialog.Message;
        shown.explanation = dialog.Explanation;
        shown.actionCaption = dialog.ActionButton.Caption;
        shown.cancelCaption = dialog.CancelButton.Caption;
        shown.cancelVisible = dialog.CancelButton.Visible;
        MessageDialogButton* answer = presetAnswer(dialog);
        record(shown, parent);
        return answer;
    }

    QMessageBox box(parentWidget(parent));
    if (parent) box.setWindowModality(Qt::WindowModal);
    fwinternal::MessageBoxButtons buttons;
    fwinternal::fillMessageBox(box, dialog, &buttons);
    box.exec();
    auto* clicked = box.clickedButton();
    if (clicked && clicked == buttons.alternate) return &dialog.AlternateActionButton;
    if (clicked && clicked == buttons.action) return &dialog.ActionButton;
    if (buttons.cancel || !buttons.action) return &dialog.CancelButton;
    return &dialog.ActionButton;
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
void fillMessageBox(QMessageBox& box, const MessageDialog& dialog, MessageBoxButtons* buttons) {
    switch (dialog.Icon) {
        case 1: box.setIcon(QMessageBox::Warning); break;
        case 2: box.setIcon(QMessageBox::Critical); break;
        case 3: box.setIcon(QMessageBox::Question); break;
        default: box.setIcon(QMessageBox::Information); break;
    }
    box.setWindowTitle(dialog.Title.empty() ? QStringLiteral("Kestrune") : qs(dialog.Title));
    // Both texts may come from outside (an update page): shown as they are, never as markup, each
    // line on a line of its own.
    box.setTextFormat(Qt::PlainText);
    box.setText(plainLines(dialog.Message));
    box.setInformativeText(plainLines(dialog.Explanation));
    // QMessageBox has no text format of its own for the explanation: its label is set directly.
    if (auto* explanation = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        explanation->setTextFormat(Qt::PlainText);
        explanation->setWordWrap(true);
        explanation->setMinimumWidth(explanationWidth(*explanation, box));
    }
    MessageBoxButtons made;
    if (dialog.ActionButton.Visible) made.action = box.addButton(qs(dialog.ActionButton.Caption), QMessageBox::AcceptRole);
    if (dialog.AlternateActionButton.Visible)
        made.alternate = box.addButton(qs(dialog.AlternateActionButton.Caption), QMessageBox::DestructiveRole);
    if (dialog.CancelButton.Visible)
        made.cancel = box.addButton(qs(dialog.CancelButton.Caption), QMessageBox::RejectRole);
    if (made.action) box.setDefaultButton(made.action);
    if (made.cancel) box.setEscapeButton(made.cancel);
    if (buttons) *buttons = made;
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

MessageDialogButton* MessageDialog::ShowModal() { return showMessage(*this, nullptr); }
MessageDialogButton* MessageDialog::ShowModalWithin(Window& parent) { return showMessage(*this, &parent); }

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
