// The window kit: a window slot's lifecycle, centring and twips.

#include "ui/kit/centerform.h"
#include "ui/kit/twips.h"
#include "ui/kit/window.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtTest>

namespace {

// Counts every construction in a shared static, so the test can tell whether the slot built a new
// window or handed back the one it already held.
struct Probe : Window<QWidget> {
    static inline int created = 0;
    Probe() { ++created; }
};

}  // namespace

class TestKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowSlotLifecycle()
    {
        WindowSlot<Probe> slot;
        // Reset after the slot exists and before the first get, so the count covers only windows
        // built through the slot.
        Probe::created = 0;
        QVERIFY(!slot.exists());
        Probe *p = slot.get();
        QVERIFY(p && !p->isVisible());
        QCOMPARE(slot.get(), p);  // at most once
        p->setWindowTitle(QStringLiteral("kept"));
        p->show();
        p->hide();
        QCOMPARE(slot.get()->windowTitle(), QStringLiteral("kept"));  // hiding keeps state
        QPointer<Probe> old = p;
        slot.close();
        QVERIFY(!slot.exists());
        // The QPointer is checked only after posted DeferredDelete events are flushed, so a close
        // that destroys through deleteLater still counts as destroyed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());  // closing destroys
        Probe *again = slot.get();
        QVERIFY(again->windowTitle().isEmpty());  // a later use builds it anew
        // Two builds: the first get and the get after close; the gets at the identity check and
        // after hiding built nothing.
        QCOMPARE(Probe::created, 2);
        // Closed and flushed again so the second Probe does not outlive this test function.
        slot.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void centring_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small") << QSize(201, 100);
        QTest::newRow("wider than the screen") << QSize(5000, 100);
    }
    void centring()
    {
        QFETCH(QSize, size);
        QWidget w;
        w.resize(size);
        CenterForm(&w);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The expectation is worked in twips. At 15 twips per pixel, a 201 px width on a 1920 px
        // screen gives (28800 - 3015) / 2 = 12892.5, a half twip that only an exact twips position
        // can return.
        const QPointF expect((Twips::fromPx(screen.width()) - Twips::fromPx(size.width())) / 2,
                             (Twips::fromPx(screen.height()) - Twips::fromPx(size.height())) / 2);
        QCOMPARE(Twips::pos(&w), expect);
        QCOMPARE(w.size(), size);
        // A window wider than the screen gets a negative left edge, so centring does not push the
        // form back onto the screen.
        if (size.width() > screen.width())
            QVERIFY(w.x() < 0);
    }

    void twipsRoundTrip()
    {
        QCOMPARE(Twips::perPixel(), 15.0);
        QWidget w;
        Twips::setPos(&w, QPointF(2000, 1400));
        // 2000 / 15 = 133.3 and 1400 / 15 = 93.3, so the pixel position loses the fraction.
        QCOMPARE(w.pos(), QPoint(133, 93));
        // While the widget has not moved, pos returns the stored twips rather than 133 * 15 =
        // 1995.
        QCOMPARE(Twips::pos(&w), QPointF(2000, 1400));  // unmoved: the exact twips
        w.move(10, 20);
        // After a pixel move the twips are derived from pixels: 10 * 15 = 150 and 20 * 15 = 300.
        QCOMPARE(Twips::pos(&w), QPointF(150, 300));
    }
};

QTEST_MAIN(TestKit)
#include "test_kit.moc"
