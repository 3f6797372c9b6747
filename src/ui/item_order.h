#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Puts sibling items into a given order among their parent's children. Tab and screen readers go
// through items in that order, which for a list's rows is the order they were made in, not the
// order shown.
class ItemOrder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `items`: siblings (or nulls, skipped), in the order wanted.
    Q_INVOKABLE static void arrange(const QVariantList &items);
};
