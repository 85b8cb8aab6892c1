#include "centerform.h"

#include "twips.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {
// Set by CenterForm until the window manager has framed the window and the
// window stands centred by its own frame.
const char *const CentrePending = "pellarinCentrePending";

bool frameless(const QWidget *w)
{
    return w->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
}

// A window manager frames a fixed-size window and a sizable one differently
// (a sizable one may get a grip at its bottom edge): the frames seen so far,
// one of each kind.
std::optional<QMargins> seenFrames[2];

int kind(const QWidget *w)
{
    return w->minimumSize() == w->maximumSize() ? 0 : 1;
}

QMargins frameOf(const QWidget *w)
{
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

// The frame (title bar and borders) a window not framed yet will get: the
// one seen on a window of its kind, else on any shown, decorated window.
QMargins expectedFrame(const QWidget *window)
{
    if (seenFrames[kind(window)])
        return *seenFrames[kind(window)];
    if (seenFrames[1 - kind(window)])
        return *seenFrames[1 - kind(window)];
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !frameless(w) && w->frameGeometry() != w->geometry())
            return frameOf(w);
    }
    return {};
}

void centre(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QSize outer = outerSize(window);
    const double left = (Twips::fromPx(area.width()) - Twips::fromPx(outer.width())) / 2;
    const double top = (Twips::fromPx(area.height()) - Twips::fromPx(outer.height())) / 2;
    Twips::setPos(window, QPointF(Twips::fromPx(area.x()) + left, Twips::fromPx(area.y()) + top));
}

// Once a centred window is shown and framed, it is centred again by the
// frame it really got, should that differ from the one expected.
class FrameWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::Paint: {
            auto *w = static_cast<QWidget *>(o);
            if (w->isWindow() && w->isVisible() && w->property(CentrePending).toBool()
                && w->frameGeometry() != w->geometry()) {
                w->setProperty(CentrePending, false);
                seenFrames[kind(w)] = frameOf(w);
                centre(w);
                w->removeEventFilter(this);  // done: later events need no look
            }
            break;
        }
        default:
            break;
        }
        return false;
    }
};

FrameWatch *frameWatch()
{
    static FrameWatch *watch = new FrameWatch(QCoreApplication::instance());
    return watch;
}
}  // namespace

QSize outerSize(const QWidget *window)
{
    const QRect f = window->frameGeometry(), g = window->geometry();
    if (f != g || frameless(window))
        return f.size();
    return g.size().grownBy(expectedFrame(window));
}

void CenterForm(QWidget *window)
{
    window->ensurePolished();
    centre(window);
    if (!frameless(window)) {
        window->setProperty(CentrePending, true);
        window->removeEventFilter(frameWatch());
        window->installEventFilter(frameWatch());
    }
}
