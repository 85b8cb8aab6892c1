#include "accessibility.h"

#include "accessiblestyle.h"
#include "contrast.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include <algorithm>
#include <vector>

namespace Accessibility {

namespace {

// Re-applies the readable selection whenever the application's palette is
// replaced as a whole (a style's polish does not see such a palette).
class PaletteGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == qApp && e->type() == QEvent::ApplicationPaletteChange) {
            const QPalette now = QApplication::palette();
            const QPalette readable = withReadableSelection(now);
            if (readable != now)
                QApplication::setPalette(readable);
        }
        return false;
    }
};

class ReadableGuard : public QObject
{
public:
    ReadableGuard(QWidget *w, QPalette::ColorRole text, QPalette::ColorRole background)
        : QObject(w), m_widget(w), m_text(text), m_background(background)
    {
        w->installEventFilter(this);
        check();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::PaletteChange)
            check();
        return false;
    }

private:
    void check()
    {
        QPalette p = m_widget->palette();
        bool changed = false;
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            const QColor text = p.color(group, m_text);
            if (contrast(text, p.color(group, m_background)) >= TextRatio)
                continue;
            const QColor back
                = contrast(text, Qt::white) >= contrast(text, Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
            p.setColor(group, m_background, back);
            changed = true;
        }
        if (!changed)
            return;
        if (m_background == QPalette::Window)
            m_widget->setAutoFillBackground(true);
        m_widget->setPalette(p);
    }

    QWidget *m_widget;
    QPalette::ColorRole m_text, m_background;
};

// An empty, zero-sized child of a window that a screen reader sees as a
// notification: each time it is shown, Orca reads its name at once. It is
// the way to speak a status that the platform's own announcement event
// (missing from this Qt) would carry.
class Notice : public QWidget
{
public:
    explicit Notice(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("StatusNotice"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        hide();
    }
    QString text;
};

class AccessibleNotice : public QAccessibleWidget
{
public:
    explicit AccessibleNotice(Notice *w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<const Notice *>(widget())->text : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *noticeFactory(const QString &, QObject *o)
{
    if (auto *n = dynamic_cast<Notice *>(o))
        return new AccessibleNotice(n);
    return nullptr;
}

// Delivers the latest announced text once control returns to the event
// loop; texts announced before then are superseded.
class Announcer : public QObject
{
public:
    using QObject::QObject;

    void post(const QString &text, std::initializer_list<QWidget *> targets)
    {
        m_text = text;
        for (QWidget *w : targets) {
            if (std::none_of(m_targets.cbegin(), m_targets.cend(), [w](const QPointer<QWidget> &t) { return t == w; }))
                m_targets.emplace_back(w);
        }
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    }

private:
    void deliver()
    {
        m_pending = false;
        QWidget *window = nullptr;
        for (const QPointer<QWidget> &w : m_targets) {
            if (!w)
                continue;
            w->setAccessibleDescription(m_text);
            window = w->window();
        }
        m_targets.clear();
        if (!window || !window->isVisible())
            return;
        Notice *notice = nullptr;
        for (QObject *child : window->children()) {
            if ((notice = dynamic_cast<Notice *>(child)))
                break;
        }
        if (!notice)
            notice = new Notice(window);
        notice->hide();
        notice->text = m_text;
        notice->show();
    }

    QString m_text;
    std::vector<QPointer<QWidget>> m_targets;
    bool m_pending = false;
};

Announcer &announcer()
{
    static auto *a = [] {
        QAccessible::installFactory(noticeFactory);
        return new Announcer(qApp);
    }();
    return *a;
}

class DescribeOnShow : public QObject
{
public:
    explicit DescribeOnShow(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Sent after the window's own show handler has run.
        if (e->type() == QEvent::ShowToParent)
            m_window->setAccessibleDescription(readingText(m_window));
        return false;
    }

private:
    QWidget *m_window;
};

}  // namespace

void install(QApplication &app)
{
    // The style polishes the palette that comes from the platform; one set
    // explicitly before now is mended here, and later ones by the guard.
    QApplication::setStyle(new AccessibleStyle());
    const QPalette now = QApplication::palette();
    const QPalette readable = withReadableSelection(now);
    if (readable != now)
        QApplication::setPalette(readable);
    static QPointer<PaletteGuard> guard;
    if (!guard) {
        guard = new PaletteGuard(&app);
        app.installEventFilter(guard);
    }
}

void keepReadable(QWidget *w, QPalette::ColorRole text, QPalette::ColorRole background)
{
    new ReadableGuard(w, text, background);
}

void announce(const QString &text, std::initializer_list<QWidget *> targets)
{
    announcer().post(text, targets);
}

QString readingText(const QWidget *window)
{
    struct Piece {
        QRect rect;
        QString text;
    };
    std::vector<Piece> pieces;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        const QString text = label->text().simplified();
        if (text.isEmpty() || !label->isVisibleTo(window))
            continue;
        pieces.push_back({QRect(label->mapTo(window, QPoint(0, 0)), label->size()), text});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
    });
    // A label whose top lies within the upper half of the line's first
    // label belongs to that line; the line is then read left to right.
    QStringList lines;
    for (size_t i = 0; i < pieces.size();) {
        const QRect &first = pieces[i].rect;
        size_t end = i + 1;
        while (end < pieces.size() && pieces[end].rect.top() < first.top() + first.height() / 2)
            ++end;
        std::sort(pieces.begin() + qsizetype(i), pieces.begin() + qsizetype(end),
                  [](const Piece &a, const Piece &b) { return a.rect.left() < b.rect.left(); });
        QStringList words;
        for (size_t k = i; k < end; ++k)
            words << pieces[k].text;
        lines << words.join(u' ');
        i = end;
    }
    return lines.join(u'、');
}

void describeOnShow(QWidget *window)
{
    new DescribeOnShow(window);
}

void addMenuBarKey(QMainWindow *window)
{
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, window, [window] {
        QMenuBar *bar = window->menuBar();
        const QList<QAction *> items = bar->actions();
        if (!items.isEmpty())
            bar->setActiveAction(items.first());
    });
}

}  // namespace Accessibility
