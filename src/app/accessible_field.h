#pragma once

#include "app/accessible_item.h"

// A one-line text field as a screen reader should get it. Qt Quick 6.4 serves a field's `text`
// even while the field hides it behind a mask, and gives a field in password mode no name. This
// serves what the field shows (`displayText`: the mask while hidden, nothing in NoEcho mode) and
// the name given in QML, or else the field's label (`placeholderText`).
class AccessibleField : public AccessibleItem,
                        public QAccessibleTextInterface,
                        public QAccessibleActionInterface
{
public:
    using AccessibleItem::AccessibleItem;

    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // The text as shown, never the hidden text.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

protected:
    // The controls inside a field (a "show password" button), not its placeholder or its icon.
    bool servesChild(QAccessibleInterface *child) const override;

private:
    QString shown() const;
    bool hidden() const;
};
