/*
 * Serves a text field to a screen reader through three faces of one object: the general interface,
 * the text interface and the action interface. What is read out comes from shown(), so the value,
 * the character count and the text ranges all agree with each other even while a mask is
 * displayed. Changes go the other way, straight to the item's properties and methods. Once the
 * item is gone, the queries fall back to empty or zero and the changes do nothing.
 */
#include "app/accessible_field.h"

namespace {

// TextInput.echoMode: Normal is 0.
constexpr int kNormalEcho = 0;

} // namespace

QString AccessibleField::text(QAccessible::Text type) const
{
    if (!item())
        return QString();
    switch (type) {
    case QAccessible::Name: {
        const QString name = AccessibleItem::text(QAccessible::Name);
        return name.isEmpty() ? item()->property("placeholderText").toString() : name;
    }
    case QAccessible::Description: {
        // The field's label is its name already; said twice it is noise.
        const QString description = AccessibleItem::text(QAccessible::Description);
        // Compared with the name as served, fallback included: with no name set and both the
        // placeholder and the description "Email", the name is "Email" and the description is
        // empty.
        return description == text(QAccessible::Name) ? QString() : description;
    }
    case QAccessible::Value:
        return shown();
    default:
        return QString();
    }
}

void AccessibleField::setText(QAccessible::Text type, const QString &text)
{
    // A read-only field ignores the request. The new value is written to the item's real text,
    // while reading it back gives the displayed form.
    if (item() && type == QAccessible::Value && !item()->property("readOnly").toBool())
        item()->setProperty("text", text);
}

bool AccessibleField::servesChild(QAccessibleInterface *child) const
{
    // The child may be null, since the caller passes on whatever the interface query returned.
    return child && child->role() != QAccessible::StaticText;
}

bool AccessibleField::hidden() const
{
    // Every echo mode other than Normal counts as hidden, including one that shows the text during
    // editing.
    return item() && item()->property("echoMode").toInt() != kNormalEcho;
}

QString AccessibleField::shown() const
{
    return item() ? item()->property("displayText").toString() : QString();
}

QAccessible::Role AccessibleField::role() const
{
    return QAccessible::EditableText;
}

QAccessible::State AccessibleField::state() const
{
    QAccessible::State state = AccessibleItem::state();
    if (!item())
        return state;
    const bool readOnly = item()->property("readOnly").toBool();
    // Overrides the base, which calls an item focusable only if the Tab key reaches it.
    state.focusable = true;
    state.editable = !readOnly;
    state.readOnly = readOnly;
    state.selectableText = !hidden();
    state.passwordEdit = hidden();
    // The text shown inside a drop-down box that takes no typing: the box says it (its value),
    // the field would only be a second, nameless stop.
    const QQuickItem *box = item()->parentItem();
    // Checked by class name because the control's C++ class is not part of Qt's public interface.
    if (box && box->inherits("QQuickComboBox") && !box->property("editable").toBool())
        state.invisible = true;
    return state;
}

void *AccessibleField::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

void AccessibleField::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // The offsets are already zero here, so a wrong index or a missing item reads as an empty
    // selection.
    if (!item() || selectionIndex != 0)
        return;
    *startOffset = item()->property("selectionStart").toInt();
    *endOffset = item()->property("selectionEnd").toInt();
}

int AccessibleField::selectionCount() const
{
    if (!item())
        return 0;
    // A field has at most one selection; equal ends mean there is just a cursor.
    return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
}

// There is no second selection to add, so this replaces the current one.
void AccessibleField::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void AccessibleField::removeSelection(int)
{
    if (item())
        QMetaObject::invokeMethod(item(), "deselect");
}

void AccessibleField::setSelection(int, int startOffset, int endOffset)
{
    if (item())
        QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int AccessibleField::cursorPosition() const
{
    return item() ? item()->property("cursorPosition").toInt() : 0;
}

void AccessibleField::setCursorPosition(int position)
{
    if (item())
        item()->setProperty("cursorPosition", position);
}

QString AccessibleField::text(int startOffset, int endOffset) const
{
    // The end is exclusive and mid() wants a length: offsets 2 and 5 in "abcdef" give mid(2, 3),
    // "cde".
    return shown().mid(startOffset, endOffset - startOffset);
}

int AccessibleField::characterCount() const
{
    return int(shown().size());
}

QRect AccessibleField::characterRect(int) const
{
    // An empty rectangle stands for an unknown position, as the -1 of offsetAtPoint() does.
    return QRect();
}

int AccessibleField::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void AccessibleField::scrollToSubstring(int, int) {}

QString AccessibleField::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    // No formatting is reported: the range is empty, so offset 3 gives a start and an end of 3.
    return QString();
}

QStringList AccessibleField::actionNames() const
{
    return {setFocusAction()};
}

void AccessibleField::doAction(const QString &actionName)
{
    if (item() && actionName == setFocusAction())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList AccessibleField::keyBindingsForAction(const QString &) const
{
    return {};
}
