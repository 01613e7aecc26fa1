// The menu model and the Qt menu bars built from it.
#include "Menu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Application.h"
#include "FrameworkInternal.h"
#include "System.h"
#include "Window.h"

MenuItem::MenuItem() = default;
MenuItem::~MenuItem() = default;

void MenuItem::Append(std::shared_ptr<MenuItem> item) {
    if (item) children_.push_back(std::move(item));
}

std::shared_ptr<MenuItem> MenuItem::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

std::shared_ptr<MenuItem> MenuItem::Child(const std::string& name) const {
    for (auto& c : children_)
        if (c->Name() == name) return c;
    return nullptr;
}

std::shared_ptr<MenuItem> MenuItem::Lookup(const std::string& name) const {
    for (auto& c : children_) {
        if (c->Name() == name) return c;
        if (auto found = c->Lookup(name)) return found;
    }
    return nullptr;
}

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

// "Cmd+N" → Ctrl+N: the command key is Ctrl here.
QKeySequence shortcutOf(const MenuItem& item) {
    if (!item.HasKeyboardShortcut() || item.KeyboardShortcut().empty()) return QKeySequence();
    QString text = qs(item.KeyboardShortcut());
    text.replace("Cmd", "Ctrl", Qt::CaseInsensitive);
    text.replace("Option", "Alt", Qt::CaseInsensitive);
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

// Items the user chose while nobody took them: the focused text widget's own edit commands.
bool editFallback(const std::string& name) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (name == "EditUndo") line->undo();
        else if (name == "EditCut") line->cut();
        else if (name == "EditCopy") line->copy();
        else if (name == "EditPaste") line->paste();
        else if (name == "EditClear") line->del();
        else if (name == "EditSelectAll") line->selectAll();
        else return false;
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (name == "EditUndo") plain->undo();
        else if (name == "EditCut") plain->cut();
        else if (name == "EditCopy") plain->copy();
        else if (name == "EditPaste") plain->paste();
        else if (name == "EditClear") plain->textCursor().removeSelectedText();
        else if (name == "EditSelectAll") plain->selectAll();
        else return false;
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        if (name == "EditUndo") rich->undo();
        else if (name == "EditCut") rich->cut();
        else if (name == "EditCopy") rich->copy();
        else if (name == "EditPaste") rich->paste();
        else if (name == "EditClear") rich->textCursor().removeSelectedText();
        else if (name == "EditSelectAll") rich->selectAll();
        else return false;
        return true;
    }
    return false;
}

void refresh(QMenu* menu, const std::weak_ptr<MenuItem>& weakModel);

void fill(QMenu* menu, const std::shared_ptr<MenuItem>& model) {
    for (int k = 0; k < model->Count(); ++k) {
        auto item = model->Item(k);
        if (item->IsSeparator()) {
            QAction* separator = menu->addSeparator();
            separator->setObjectName(qs(item->Name()));
            continue;
        }
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(qs(item->Text()));
            sub->setObjectName(qs(item->Name()));
            sub->menuAction()->setObjectName(qs(item->Name()));
            fill(sub, item);
            std::weak_ptr<MenuItem> weak = item;
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, weak] { refresh(sub, weak); });
            continue;
        }
        QAction* action = menu->addAction(qs(item->Text()));
        action->setObjectName(qs(item->Name()));
        action->setShortcut(shortcutOf(*item));
        action->setEnabled(item->Enabled());
        action->setMenuRole(QAction::NoRole);
        std::weak_ptr<MenuItem> weak = item;
        QObject::connect(action, &QAction::triggered, action, [weak] {
            if (auto chosen = weak.lock()) fwinternal::dispatchMenuItem(chosen);
        });
    }
}

// Texts and enabling follow the model, which the program may change at any time.
void refresh(QMenu* menu, const std::weak_ptr<MenuItem>& weakModel) {
    auto model = weakModel.lock();
    if (!model) return;
    for (QAction* action : menu->actions()) {
        auto item = model->Child(action->objectName().toStdString());
        if (!item || item->IsSeparator()) continue;
        action->setText(qs(item->Text()));
        action->setEnabled(item->Enabled());
    }
}
}  // namespace

namespace fwinternal {

QMenuBar* buildMenuBar(const std::shared_ptr<MenuItem>& model, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bar->setNativeMenuBar(false);
    for (int k = 0; model && k < model->Count(); ++k) {
        auto menuModel = model->Item(k);
        QMenu* menu = bar->addMenu(qs(menuModel->Text()));
        menu->setObjectName(qs(menuModel->Name()));
        menu->menuAction()->setObjectName(qs(menuModel->Name()));
        fill(menu, menuModel);
        std::weak_ptr<MenuItem> weak = menuModel;
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, weak] { refresh(menu, weak); });
    }
    return bar;
}

void dispatchMenuItem(const std::shared_ptr<MenuItem>& item) {
    if (!item) return;
    DispatchEvent([item] {
        if (dynamic_cast<QuitMenuItem*>(item.get())) {
            QuitCommand();
            return;
        }
        if (auto front = FrontWindow())
            if (front->HandleMenuCommand(item->Name())) return;
        editFallback(item->Name());
    });
}

}  // namespace fwinternal
