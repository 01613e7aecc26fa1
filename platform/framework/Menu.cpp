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

// The Edit commands of one kind of text widget; `clear` deletes the selection.
template <class Edit, class Clear>
bool editCommand(Edit* edit, const std::string& name, Clear clear) {
    if (name == "EditUndo") edit->undo();
    else if (name == "EditCut") edit->cut();
    else if (name == "EditCopy") edit->copy();
    else if (name == "EditPaste") edit->paste();
    else if (name == "EditClear") clear();
    else if (name == "EditSelectAll") edit->selectAll();
    else return false;
    return true;
}

// Items the user chose while nobody took them: the focused text widget's own edit commands.
bool editFallback(const std::string& name) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return editCommand(line, name, [line] { line->del(); });
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return editCommand(plain, name, [plain] { plain->textCursor().removeSelectedText(); });
    if (auto* rich = qobject_cast<QTextEdit*>(focus))
        return editCommand(rich, name, [rich] { rich->textCursor().removeSelectedText(); });
    return false;
}

void refresh(QMenu* menu, const std::weak_ptr<MenuItem>& weakModel);
void setUp(QMenu* menu, const std::shared_ptr<MenuItem>& model);

void fill(QMenu* menu, const std::shared_ptr<MenuItem>& model) {
    for (int k = 0; k < model->Count(); ++k) {
        auto item = model->Item(k);
        if (item->IsSeparator()) {
            QAction* separator = menu->addSeparator();
            separator->setObjectName(qs(item->Name()));
            continue;
        }
        if (item->Count() > 0) {
            setUp(menu->addMenu(qs(item->Text())), item);
            continue;
        }
        QAction* action = menu->addAction(qs(item->Text()));
        action->setObjectName(qs(item->Name()));
        action->setShortcut(shortcutOf(*item));
        action->setEnabled(item->Enabled());
        action->setMenuRole(QAction::NoRole);
        std::weak_ptr<MenuItem> weak = item;
        QObject::connect(action, &QAction::triggered, action, [weak] {
            // A shortcut reaches the action even when the model disabled the item since the menu last opened.
            auto chosen = weak.lock();
            if (chosen && chosen->Enabled()) fwinternal::dispatchMenuItem(chosen);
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

// A menu (of the bar, or a submenu) named after its model, filled, and refreshed whenever it opens.
void setUp(QMenu* menu, const std::shared_ptr<MenuItem>& model) {
    menu->setObjectName(qs(model->Name()));
    menu->menuAction()->setObjectName(qs(model->Name()));
    fill(menu, model);
    std::weak_ptr<MenuItem> weak = model;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, weak] { refresh(menu, weak); });
}
}  // namespace

namespace fwinternal {

QMenuBar* buildMenuBar(const std::shared_ptr<MenuItem>& model, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bar->setNativeMenuBar(false);
    for (int k = 0; model && k < model->Count(); ++k) {
        auto menuModel = model->Item(k);
        setUp(bar->addMenu(qs(menuModel->Text())), menuModel);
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
