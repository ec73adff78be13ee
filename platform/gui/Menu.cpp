#include "platform/gui/Menu.h"

#include "platform/gui/detail/MenuBuilder.h"

#include <QAction>
#include <QHelpEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>

namespace kv {

namespace detail {

struct MenuImpl {
    struct Item {
        int command;
        QAction* action;
    };
    struct Popup {
        QMenu* menu;
        bool rightJustified;
        std::vector<QAction*> actions;  // separators included, in order
    };
    std::vector<Item> items;  // every item in menu order (separators excluded)
    std::vector<Popup> popups;

    QAction* find(int command) const {
        for (const Item& item : items)
            if (item.command == command) return item.action;
        return nullptr;
    }

    static std::unique_ptr<Menu> make(std::unique_ptr<MenuImpl> impl) {
        return std::unique_ptr<Menu>(new Menu(std::move(impl)));
    }
};

namespace {

constexpr char kHintProperty[] = "kvHint";

// An action's own hint (QAction::toolTip falls back to the item's text).
void setHint(QAction* action, const char* tip) {
    action->setToolTip(QString::fromUtf8(tip));
    action->setProperty(kHintProperty, true);
}

std::string hintOf(const QAction* action) {
    return action->property(kHintProperty).toBool() ? action->toolTip().toStdString() : std::string();
}

// A menu bar shows no hints of its own: this shows the hint of the title under the pointer.
class MenuBarHints : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* bar = qobject_cast<QMenuBar*>(watched);
        auto* help = static_cast<QHelpEvent*>(event);
        QAction* action = bar ? bar->actionAt(help->pos()) : nullptr;
        const std::string hint = action ? hintOf(action) : std::string();
        if (hint.empty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), QString::fromStdString(hint), bar);
        return true;
    }
};

void showHints(QMenuBar* bar) { bar->installEventFilter(new MenuBarHints(bar)); }

} // namespace

std::unique_ptr<Menu> buildMenu(const MenuTemplate& menu, QMainWindow* top, WindowHandle window) {
    auto impl = std::make_unique<MenuImpl>();
    QMenuBar* bar = top->menuBar();
    showHints(bar);
    // The menu stays in the window even where the desktop offers a global menu bar.
    bar->setNativeMenuBar(false);
    // Popups from the first right-justified one on sit in a second bar at the right end.
    QMenuBar* right = nullptr;
    for (const PopupTemplate& popup : menu.popups) {
        if (popup.rightJustify && !right) {
            right = new QMenuBar(bar);
            right->setNativeMenuBar(false);
            showHints(right);
            bar->setCornerWidget(right, Qt::TopRightCorner);
        }
        QMenuBar* target = right ? right : bar;
        QMenu* qmenu = target->addMenu(QString::fromUtf8(popup.text));
        qmenu->setToolTipsVisible(true);
        if (popup.tip) setHint(qmenu->menuAction(), popup.tip);
        MenuImpl::Popup built{qmenu, right != nullptr, {}};
        for (const MenuItemTemplate& item : popup.items) {
            if (!item.text) {
                built.actions.push_back(qmenu->addSeparator());
                continue;
            }
            QAction* action = qmenu->addAction(QString::fromUtf8(item.text));
            action->setData(item.command);
            if (item.tip) setHint(action, item.tip);
            int command = item.command;
            // A checkable action flips its own mark when chosen; marks here belong to the
            // program, so the flip is undone before the command goes out.
            QObject::connect(action, &QAction::triggered, action, [action, command, window](bool checked) {
                if (action->isCheckable()) action->setChecked(!checked);
                postCommand(window, command);
            });
            impl->items.push_back({command, action});
            built.actions.push_back(action);
        }
        impl->popups.push_back(std::move(built));
    }
    return MenuImpl::make(std::move(impl));
}

} // namespace detail

Menu::Menu(std::unique_ptr<detail::MenuImpl> impl) : impl_(std::move(impl)) {}

Menu::~Menu() = default;

bool Menu::check(int command, bool checked) {
    QAction* action = impl_->find(command);
    if (!action) return false;
    // A checked item is a plain checkable action, never one of an exclusive group: it
    // shows a check mark, not a radio bullet. An unchecked item is not checkable, so it
    // shows no indicator at all (an empty check box would be a mark of its own).
    action->setCheckable(checked);
    action->setChecked(checked);
    return true;
}

bool Menu::enable(int command, bool enabled) {
    QAction* action = impl_->find(command);
    if (!action) return false;
    action->setEnabled(enabled);
    return true;
}

bool Menu::setText(int command, std::string_view text) {
    QAction* action = impl_->find(command);
    if (!action) return false;
    action->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

bool Menu::contains(int command) const { return impl_->find(command) != nullptr; }

bool Menu::isChecked(int command) const {
    QAction* action = impl_->find(command);
    return action && action->isChecked();
}

bool Menu::isEnabled(int command) const {
    QAction* action = impl_->find(command);
    return action && action->isEnabled();
}

std::string Menu::text(int command) const {
    QAction* action = impl_->find(command);
    return action ? action->text().toStdString() : std::string();
}

int Menu::popupCount() const { return static_cast<int>(impl_->popups.size()); }

std::string Menu::popupText(int popup) const {
    if (popup < 0 || popup >= popupCount()) return {};
    return impl_->popups[popup].menu->title().toStdString();
}

std::string Menu::popupToolTip(int popup) const {
    if (popup < 0 || popup >= popupCount()) return {};
    return detail::hintOf(impl_->popups[popup].menu->menuAction());
}

bool Menu::isRightJustified(int popup) const {
    return popup >= 0 && popup < popupCount() && impl_->popups[popup].rightJustified;
}

std::vector<MenuItemState> Menu::popupItems(int popup) const {
    std::vector<MenuItemState> result;
    if (popup < 0 || popup >= popupCount()) return result;
    for (QAction* action : impl_->popups[popup].actions) {
        MenuItemState state;
        state.separator = action->isSeparator();
        if (!state.separator) {
            state.command = action->data().toInt();
            state.text = action->text().toStdString();
            state.checked = action->isChecked();
            state.enabled = action->isEnabled();
            state.toolTip = detail::hintOf(action);
        }
        result.push_back(std::move(state));
    }
    return result;
}

bool Menu::choose(int command) {
    QAction* action = impl_->find(command);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

} // namespace kv
