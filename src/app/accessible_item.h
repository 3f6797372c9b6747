#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QQuickItem>

// Our own accessibility interfaces for a few kinds of Qt Quick controls, where what Qt Quick 6.4
// serves is wrong (see the subclasses). This base places the item in the tree the way Qt Quick's
// own interface does (its parent is the nearest accessible ancestor, its children the nearest
// accessible descendants), and reports a disabled item as disabled, which Qt Quick 6.4 never does.
class AccessibleItem : public QAccessibleInterface
{
public:
    explicit AccessibleItem(QQuickItem *item);

    // Installs the factory that serves text fields and radio buttons with these interfaces.
    static void install();

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    // Name and description as set in QML (Accessible.name, Accessible.description).
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QRect rect() const override;
    QAccessible::State state() const override;

protected:
    QQuickItem *item() const { return m_item; }
    // Whether an accessible descendant is one of this item's children in the tree.
    virtual bool servesChild(QAccessibleInterface *) const { return true; }
    // The item's QML Accessible attachment, if it has one.
    QObject *attached() const;

private:
    QList<QQuickItem *> accessibleChildren() const;

    QPointer<QQuickItem> m_item;
};
