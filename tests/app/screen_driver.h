#pragma once

// Driving the real root window as a user would, against the development backend: find, click and
// type (with keys), and a journey that starts the window and signs an account up.

#include "shell_fixture.h"

#include "dev_backend_process.h"
#include "i18n/catalogue.h"

#include <QTest>

namespace screen_driver {

using test_support::run;

inline const QString kPassword = QStringLiteral("correct horse 8");

inline QString text(const ShellFixture &f, const char *name)
{
    QQuickItem *item = f.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
}

inline bool shown(const ShellFixture &f, const char *name)
{
    return f.find(QString::fromLatin1(name)) != nullptr;
}

// A real click in the middle of the item, once it is shown and enabled.
inline bool click(ShellFixture &f, const char *name)
{
    QQuickItem *item = nullptr;
    const bool ready = QTest::qWaitFor([&]() {
        item = f.find(QString::fromLatin1(name));
        return item && item->isEnabled() && !f.state->busy();
    });
    if (!ready)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, centre.toPoint());
    return true;
}

// Typed with keys into the field, as a user does: setting `text` from here would break the field's
// own bindings and hide a binding that overwrites what was typed.
inline bool type(ShellFixture &f, const char *name, const QString &typed)
{
    QQuickItem *item = f.find(QString::fromLatin1(name));
    if (!item)
        return false;
    item->forceActiveFocus();
    QTest::keyClick(f.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.window(), Qt::Key_Delete);
    typeKeys(f.window(), typed);
    return true;
}

inline bool pressEnter(ShellFixture &f, const char *name)
{
    QQuickItem *item = f.find(QString::fromLatin1(name));
    if (!item)
        return false;
    item->forceActiveFocus();
    QTest::keyClick(f.window(), Qt::Key_Return);
    return true;
}

inline QString message(const char *key)
{
    return i18n::tr(QStringLiteral("en"), QString::fromLatin1(key));
}

struct Journey
{
    DevBackendProcess backend{qEnvironmentVariable("TARN_BIN_DIR")};
    ShellFixture f;

    // Tall: no control needs scrolling to before a click. Otherwise the window's first size.
    bool start(bool tall = true)
    {
        f.timing.orderPoll = std::chrono::milliseconds(100);
        if (backend.base().isEmpty() || !f.start(QStringLiteral("en"), {backend.base()}))
            return false;
        if (tall)
            f.window()->resize(1000, 1800);
        return true;
    }

    // A confirmed account on its trial, signed in, with the tabs shown.
    bool signUp(const QString &email)
    {
        if (run(f.state->login(email, kPassword, true)) != u"email_not_verified")
            return false;
        const std::optional<QString> code = run(backend.codeFor(email));
        return code && run(f.state->verifyCode(*code)).isEmpty() && f.app()->screen() == u"tabs";
    }

    bool openAccountTab()
    {
        f.app()->go(3);
        return QTest::qWaitFor([this]() { return f.find(QStringLiteral("accountProfile")) != nullptr; });
    }
};

// Whether the item lies wholly inside what the window shows: inside the window and, on a page
// that scrolls, inside the page's visible part.
inline bool inView(const ShellFixture &f, const char *name)
{
    QQuickItem *item = f.find(QString::fromLatin1(name));
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    const QRectF inWindow = item->mapRectToScene(item->boundingRect());
    if (!QRectF(0, 0, f.window()->width(), f.window()->height()).contains(inWindow))
        return false;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return QRectF(0, 0, up->width(), up->height())
                .contains(item->mapRectToItem(up, item->boundingRect()));
    }
    return true;
}

} // namespace screen_driver
