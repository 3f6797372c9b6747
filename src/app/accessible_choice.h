#pragma once

#include "app/accessible_item.h"

// A radio button as a screen reader should hear it: a radio button (Qt Quick 6.4 keeps the role,
// but reports it enabled while dimmed), checked while its `checked` is true; pressing it is a
// click, refused while disabled.
class AccessibleChoice : public AccessibleItem, public QAccessibleActionInterface
{
public:
    using AccessibleItem::AccessibleItem;

    QString text(QAccessible::Text type) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};
