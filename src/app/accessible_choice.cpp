/*
 * Answers a screen reader's questions about a radio button by reading the live item's properties
 * at each call, so nothing here can go stale. The name and state start from AccessibleItem and are
 * then completed; actions arrive through the interface that interface_cast hands out.
 */
#include "app/accessible_choice.h"

QAccessible::Role AccessibleChoice::role() const
{
    return QAccessible::RadioButton;
}

QString AccessibleChoice::text(QAccessible::Text type) const
{
    const QString given = AccessibleItem::text(type);
    // A button names itself by its text unless QML named it.
    if (type == QAccessible::Name && given.isEmpty() && item())
        return item()->property("text").toString();
    return given;
}

QAccessible::State AccessibleChoice::state() const
{
    QAccessible::State state = AccessibleItem::state();
    state.checkable = true;
    state.checked = item() && item()->property("checked").toBool();
    return state;
}

void *AccessibleChoice::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters because the result is a void pointer: the action interface is a second
    // base, at another address than the object itself.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QStringList AccessibleChoice::actionNames() const
{
    return {pressAction(), setFocusAction()};
}

void AccessibleChoice::doAction(const QString &actionName)
{
    // Being disabled refuses the focus action too, not just the press.
    if (!item() || !item()->isEnabled())
        return;
    if (actionName == pressAction())
        QMetaObject::invokeMethod(item(), "clicked");
    else if (actionName == setFocusAction())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList AccessibleChoice::keyBindingsForAction(const QString &) const
{
    return {};
}
