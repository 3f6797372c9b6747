/*
 * Places chosen Qt Quick items in the accessibility tree. The factory makes the interface for an
 * item; from then on the tree is worked out afresh at each question, parent() climbing the item
 * tree and accessibleChildren() descending it, both asking Qt for the interface of what they meet.
 * Names and descriptions come from the item's QML attachment, position and state from the item
 * itself. The item is held weakly, so an interface that outlives it turns invalid and gives empty
 * answers.
 */
#include "app/accessible_item.h"

#include "app/accessible_choice.h"
#include "app/accessible_field.h"

#include <QQuickWindow>

namespace {

// The attachment is a QObject child of its item, found here by class name. This looks for an
// existing one and creates none.
QObject *attachedTo(const QQuickItem *item)
{
    const QList<QObject *> children = item->children();
    for (QObject *child : children) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// Accessible.ignored. An item announced before it was ignored keeps its interface in Qt's cache.
bool ignored(const QQuickItem *item)
{
    const QObject *accessible = attachedTo(item);
    return accessible && accessible->property("ignored").toBool();
}

// The item's accessible descendants nearest to it, in the order of the item tree.
void collectAccessible(QQuickItem *item, QList<QQuickItem *> &out)
{
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        // The descent stops at the first accessible item of each branch. A plain row holding a
        // button contributes the button, but not what is inside the button. An ignored item is
        // left out, yet its descendants are still searched and move up into its place.
        if (!ignored(child) && QAccessible::queryAccessibleInterface(child))
            out.append(child);
        else
            collectAccessible(child, out);
    }
}

// Null leaves the object to the other factories, so other controls keep the interface Qt Quick
// gives them. inherits() also matches derived types, and it is what makes the static casts valid.
// Qt's cache takes ownership of the returned interface.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    if (object->inherits("QQuickTextInput"))
        return new AccessibleField(static_cast<QQuickItem *>(object));
    if (object->inherits("QQuickRadioButton"))
        return new AccessibleChoice(static_cast<QQuickItem *>(object));
    return nullptr;
}

} // namespace

AccessibleItem::AccessibleItem(QQuickItem *item)
    : m_item(item)
{}

// Qt caches one interface per object, so an item that was queried before this call keeps the one
// it had.
void AccessibleItem::install()
{
    QAccessible::installFactory(&factory);
}

bool AccessibleItem::isValid() const
{
    return !m_item.isNull();
}

QObject *AccessibleItem::object() const
{
    return m_item;
}

QWindow *AccessibleItem::window() const
{
    return m_item ? m_item->window() : nullptr;
}

QAccessibleInterface *AccessibleItem::parent() const
{
    if (!m_item)
        return nullptr;
    QQuickWindow *window = m_item->window();
    for (QQuickItem *up = m_item->parentItem(); up; up = up->parentItem()) {
        // The content item is the window's own root, so the climb ends there and the window
        // becomes the parent.
        if (window && up == window->contentItem())
            break;
        if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(up))
            return face;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QList<QQuickItem *> AccessibleItem::accessibleChildren() const
{
    QList<QQuickItem *> out;
    if (m_item)
        collectAccessible(m_item, out);
    // Filtering comes after collecting, so a refused child disappears together with everything
    // below it; its descendants do not take its place.
    out.removeIf(
        [this](QQuickItem *child) { return !servesChild(QAccessible::queryAccessibleInterface(child)); });
    return out;
}

QAccessibleInterface *AccessibleItem::child(int index) const
{
    // The list is built anew at each call, so an index holds only as long as the item tree does
    // not change.
    const QList<QQuickItem *> children = accessibleChildren();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                 : nullptr;
}

int AccessibleItem::childCount() const
{
    return int(accessibleChildren().size());
}

int AccessibleItem::indexOfChild(const QAccessibleInterface *child) const
{
    // An object that is not an item casts to null, which is not in the list, so the result is -1
    // as well.
    return child ? int(accessibleChildren().indexOf(qobject_cast<QQuickItem *>(child->object()))) : -1;
}

QAccessibleInterface *AccessibleItem::childAt(int x, int y) const
{
    const QList<QQuickItem *> children = accessibleChildren();
    // x and y are screen coordinates, as rect() gives. Where children overlap, the first in item
    // order wins.
    for (QQuickItem *child : children) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(child);
        if (face && face->rect().contains(x, y))
            return face;
    }
    return nullptr;
}

QObject *AccessibleItem::attached() const
{
    return m_item ? attachedTo(m_item) : nullptr;
}

QString AccessibleItem::text(QAccessible::Text type) const
{
    QObject *accessible = attached();
    if (!accessible)
        return QString();
    if (type == QAccessible::Name)
        return accessible->property("name").toString();
    if (type == QAccessible::Description)
        return accessible->property("description").toString();
    return QString();
}

void AccessibleItem::setText(QAccessible::Text, const QString &) {}

QRect AccessibleItem::rect() const
{
    if (!m_item || !m_item->window())
        return QRect();
    // Mapping the whole rectangle takes scaling into account: a 100 by 40 item at half scale, its
    // corner at (10, 20) in a window at (300, 200), gives (310, 220) and 50 by 20.
    const QRectF inScene = m_item->mapRectToScene(QRectF(0, 0, m_item->width(), m_item->height()));
    return QRect(m_item->window()->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
}

QAccessible::State AccessibleItem::state() const
{
    QAccessible::State state;
    if (!m_item)
        return state;
    const QQuickWindow *window = m_item->window();
    state.focusable = m_item->activeFocusOnTab();
    state.focused = m_item->hasActiveFocus();
    state.disabled = !m_item->isEnabled();
    state.invisible =
        !window || !window->isVisible() || !m_item->isVisible() || qFuzzyIsNull(m_item->opacity());
    // Both rectangles are in screen coordinates. An item that is partly inside the window is not
    // offscreen.
    if (window && !QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersects(rect()))
        state.offscreen = true;
    return state;
}
