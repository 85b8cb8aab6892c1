// The splash, the version window, the file status window and the loading
// notice: layouts, counts, Ok / Enter / Esc, centring and the lifecycle.

#include "app/forms.h"
#include "state/appstate.h"
#include "ui/info/fileinfo.h"
#include "ui/info/fileloadinginfo.h"
#include "ui/info/startupform.h"
#include "ui/info/ver.h"
#include "ui/kit/centerform.h"
#include "ui/kit/fonts.h"
#include "ui/kit/twips.h"
#include "ui/settings/initdialog.h"

#include "fixtures.h"
#include "uitest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Maps a data row's window name to the form from forms(), whose get() creates the form if it does
// not exist yet. An unknown name stops the run through qFatal, so a misspelt row fails loudly
// instead of handing a null pointer to the checks.
QWidget *windowNamed(const QString &name)
{
    if (name == u"StartupForm")
        return forms().startupForm.get();
    if (name == u"Ver")
        return forms().ver.get();
    if (name == u"FileInfo")
        return forms().fileInfo.get();
    if (name == u"FileLoadingInfo")
        return forms().fileLoadingInfo.get();
    if (name == u"Init")
        return forms().init.get();
    qFatal("no window %s", qPrintable(name));
}

// Closes each of the five forms through its holder, then delivers posted DeferredDelete events so
// windows whose deletion was posted are really gone. The next test function then gets a freshly
// built form from get() rather than one left changed by the previous test.
void closeAll()
{
    forms().startupForm.close();
    forms().ver.close();
    forms().fileInfo.close();
    forms().fileLoadingInfo.close();
    forms().init.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Presses key in window w as the window system delivers it: to the focus
// widget, through the shortcut map.
void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // windowHandle() is non-null only once the widget has a native window, so w must have been
    // shown before a key is pressed.
    QTest::keyClick(w->windowHandle(), key, mods);
}

// Gothic and Times are the faces the forms are expected to use; Default marks rows whose font must
// equal the application font, compared by family and size only.
const QString Gothic = GothicFace;
const QString Times = TimesFace;
const QString Default = QStringLiteral("default");

}  // namespace

// Each test function starts from forms that cleanup has closed, with VersionText back at 2.11,
// because several functions change both.
class TestInfoWindows : public QObject
{
    Q_OBJECT

private:
    // XDG_CONFIG_HOME is pointed at this directory, so anything the forms store during the run
    // goes there and disappears with it.
    QTemporaryDir m_config;
    // A shown top-level widget standing in for the main window while the tested windows open.
    QWidget m_standIn;

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any form exists, so no form can read or write settings in the real
        // configuration directory.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // Several functions close the only window they opened; without this, closing the last
        // visible window could end the event loop and the run.
        QApplication::setQuitOnLastWindowClosed(false);
        // Makes the face names checked in controls() resolve to installed fonts;
        // japaneseFacesResolveToJapaneseFonts checks what two of them become.
        installFontSubstitutions();
        // Set before any form is created, because the splash reads the version only when it is
        // built (see splashVersionIsSetWhenCreated).
        App().VersionText = QStringLiteral("2.11");
        // The main window stands while these windows open; its frame is the
        // one CenterForm counts for a window not shown yet.
        m_standIn.setWindowTitle(QStringLiteral("stand-in"));
        m_standIn.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_standIn));
    }
    void cleanup()
    {
        closeAll();
        // Restored as well as the forms closed, since several functions change the version text.
        App().VersionText = QStringLiteral("2.11");
    }

    // ------------------------------------------------------------ layouts

    void windows_data()
    {
        // One row per window: its object name, its expected title, its designed client size in
        // twips and whether its size is fixed.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSizeF>("client");  // twips
        QTest::addColumn<bool>("fixed");
        // The splash has an empty title because it has no title bar; FileInfo is the only sizable
        // window.
        QTest::newRow("splash") << "StartupForm"
                                << "" << QSizeF(4320, 1455) << true;
        QTest::newRow("version") << "Ver"
                                 << "ﾊﾞｰｼﾞｮﾝ情報  －Pellarin" << QSizeF(3885, 2535) << true;
        QTest::newRow("file status") << "FileInfo"
                                     << "ファイル状況" << QSizeF(3990, 2070) << false;
        QTest::newRow("loading notice") << "FileLoadingInfo"
                                        << "Pellarin" << QSizeF(4305, 1305) << true;
        QTest::newRow("settings") << "Init"
                                  << "設定" << QSizeF(7950, 3840) << true;
    }
    void windows()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QSizeF, client);
        QFETCH(bool, fixed);
        // windowNamed creates the form through get(), which builds it without showing it.
        QWidget *w = windowNamed(window);
        QCOMPARE(w->objectName(), window);
        QVERIFY(w->isWindow());
        QVERIFY(!w->isVisible());  // created hidden
        QCOMPARE(w->windowTitle(), caption);
        // The designed size is converted with the same Twips helper the forms use, so the pixel
        // comparisons below are exact.
        const QSize px(Twips::toPx(client.width()), Twips::toPx(client.height()));
        const Qt::WindowFlags flags = w->windowFlags();
        // For the splash the designed size is the area inside its frame, so the whole widget is
        // larger than px by the frame on each side.
        if (auto *splash = qobject_cast<StartupForm *>(w)) {
            // No title bar: the border is the frame's, around the client area.
            QVERIFY(flags & Qt::FramelessWindowHint);
            QCOMPARE(splash->contentsRect().size(), px);
            QVERIFY(splash->frameWidth() > 0);
            // The inner child named client must fill exactly the area inside the frame.
            QCOMPARE(splash->findChild<QWidget *>(QStringLiteral("client"))->geometry(), splash->contentsRect());
        } else {
            // The other windows get their frame from the window system, so the widget itself has
            // the designed client size.
            QCOMPARE(w->size(), px);
            // CustomizeWindowHint makes Qt use only the button hints that are set, so the close
            // box is the one title-bar button; the next check rules out the others.
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            QVERIFY(flags & Qt::CustomizeWindowHint);
            QVERIFY(
                !(flags
                  & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
            QVERIFY(!w->windowIcon().isNull());
            // The icon must render at 32 x 32 without padding or scaling to another size.
            QCOMPARE(w->windowIcon().pixmap(32, 32).toImage().size(), QSize(32, 32));
        }
        // A fixed window shows it as an equal minimum and maximum size; a sizable one has a range.
        QCOMPARE(w->minimumSize() == w->maximumSize(), fixed);
        // For the sizable window, doubling its size must leave the Ok button where it was, so its
        // content is not anchored to the right or bottom edges.
        if (!fixed) {
            // Sizable, and the content stays where it is.
            QWidget *ok = w->findChild<QWidget *>(QStringLiteral("Ok_Key"));
            const QRect before = ok->geometry();
            w->resize(px * 2);
            QCOMPARE(ok->geometry(), before);
        }
    }

    void controls_data()
    {
        // One row per control: its window, its name, its parent, its designed box in twips, its
        // text, its font, its label alignment and an optional text colour.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("parent");  // the window or the frame holding it
        QTest::addColumn<QRectF>("twips");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("face");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("align");  // horizontal alignment of a label, 0 for others
        QTest::addColumn<QColor>("color");

        // Alignments are stored as ints so they can be compared with the masked alignment of a
        // label; rows for other controls pass 0.
        const int L = Qt::AlignLeft, R = Qt::AlignRight;
        // none is an invalid QColor, which tells controls() not to check the colour.
        const QColor none, blue(0, 0, 255), darkBlue(0, 0, 192);
        // Builds the row tag as window.control, for example StartupForm.Label1.
        auto row = [](const char *window, const char *control, const char *parent, QRectF r, const QString &text,
                      const QString &face, double pt, bool bold, bool italic, int align, const QColor &color) {
            QTest::addRow("%s.%s", window, control)
                << QString::fromLatin1(window) << QString::fromLatin1(control) << QString::fromLatin1(parent) << r
                << text << face << pt << bold << italic << align << color;
        };
        // The splash's labels sit in its inner client widget, not directly in the frame.
        row("StartupForm", "Label1", "client", {240, 240, 2415, 375}, QStringLiteral("Pellarin"), Gothic, 18, true,
            true, L, blue);
        row("StartupForm", "Ver", "client", {2760, 360, 1575, 255}, QStringLiteral("Ver 2.11"), Times, 14.25, true,
            true, L, blue);
        row("StartupForm", "Label2", "client", {1200, 840, 2895, 375}, QStringLiteral("Programmed by volunteers"),
            Times, 12, true, false, L, darkBlue);

        row("Ver", "Command1", "Ver", {1200, 1920, 1455, 375}, QStringLiteral("Ok(&O)"), Gothic, 9.75, false, false, 0,
            none);
        row("Ver", "Label1", "Ver", {240, 240, 2295, 375}, QStringLiteral("Pellarin  Ver"), Gothic, 12, true, false, L,
            none);
        row("Ver", "Label2", "Ver", {2520, 240, 1095, 375}, QStringLiteral("2.11"), Gothic, 12, true, false, L, none);
        row("Ver", "Label3", "Ver", {360, 840, 2415, 255}, QStringLiteral("郵便番号検索ツール"), Gothic, 12, false,
            false, L, blue);
        // A Default row ignores the points, bold and italic columns: only family and size are
        // compared, against the application font.
        row("Ver", "Label4", "Ver", {360, 1320, 1935, 255}, QStringLiteral("Programmed by"), Default, 0, false, false,
            L, none);
        row("Ver", "Label5", "Ver", {2400, 1280, 975, 255}, QStringLiteral("有志一同"), Gothic, 11.25, false, false, L,
            none);

        // Frame1 is the frame holding FileInfo's labels; it has no text of its own.
        row("FileInfo", "Frame1", "FileInfo", {120, 0, 3735, 1455}, QString(), Default, 0, false, false, 0, none);
        row("FileInfo", "Ok_Key", "FileInfo", {1200, 1560, 1455, 375}, QStringLiteral("Ok(&O)"), Default, 0, false,
            false, 0, none);
        row("FileInfo", "Label1", "Frame1", {240, 360, 1695, 255}, QStringLiteral("データファイル数"), Gothic, 12,
            false, false, L, none);
        row("FileInfo", "Label2", "Frame1", {240, 840, 1335, 255}, QStringLiteral("データ数"), Gothic, 12, false, false,
            L, none);
        // The counts are right-aligned and show the placeholder MaxFile and MaxData until
        // ReVeiwInfo fills them in.
        row("FileInfo", "FileCount", "Frame1", {1920, 360, 975, 255}, QStringLiteral("MaxFile"), Gothic, 12, false,
            false, R, none);
        row("FileInfo", "Label3", "Frame1", {3120, 840, 255, 255}, QStringLiteral("件"), Gothic, 12, false, false, L,
            none);
        row("FileInfo", "MaxDataCount", "Frame1", {2040, 840, 975, 255}, QStringLiteral("MaxData"), Gothic, 12, false,
            false, R, none);
        row("FileInfo", "Label4", "Frame1", {3120, 360, 375, 255}, QStringLiteral("File"), Gothic, 12, false, false, L,
            none);

        // Image1 holds a picture, so its text is not compared; its alignment still is, because it
        // is a QLabel.
        row("FileLoadingInfo", "Image1", "FileLoadingInfo", {240, 360, 480, 480}, QString(), Default, 0, false, false,
            L, none);
        row("FileLoadingInfo", "Label1", "FileLoadingInfo", {960, 240, 3015, 255},
            QStringLiteral("ファイルを読み込んでいます。"), Gothic, 11.25, false, false, L, none);
        row("FileLoadingInfo", "Label2", "FileLoadingInfo", {960, 720, 2175, 255},
            QStringLiteral("しばらくお待ち下さい。"), Gothic, 11.25, false, false, L, none);

        // DataFileInit and OtherInit are the two frames of the settings dialog; the rows after
        // each give the controls nested in them.
        row("Init", "DataFileInit", "Init", {120, 120, 7695, 2415}, QStringLiteral("データファイルの設定"), Default, 0,
            false, false, 0, none);
        row("Init", "Files", "DataFileInit", {120, 240, 6255, 1860}, QString(), Default, 0, false, false, 0, none);
        row("Init", "AddFile", "DataFileInit", {6480, 360, 1095, 375}, QStringLiteral("追加(&A)"), Default, 0, false,
            false, 0, none);
        row("Init", "DelFile", "DataFileInit", {6480, 840, 1095, 375}, QStringLiteral("削除(&D)"), Default, 0, false,
            false, 0, none);
        row("Init", "FileAllClear", "DataFileInit", {6480, 1320, 1095, 375}, QStringLiteral("初期化(&E)"), Default, 0,
            false, false, 0, none);
        row("Init", "OtherInit", "Init", {120, 2640, 2895, 1095}, QStringLiteral("その他の設定"), Default, 0, false,
            false, 0, none);
        row("Init", "Inser", "OtherInit", {120, 240, 1695, 375}, QStringLiteral("ｲﾝｸﾘﾒﾝﾄｻｰﾁ(&I)"), Gothic, 9.75, false,
            false, 0, none);
        row("Init", "ClipSer", "OtherInit", {120, 600, 2055, 375}, QStringLiteral("クリップボード検索(&C)"), Gothic,
            9.75, false, false, 0, none);
        row("Init", "OK_Key", "Init", {5880, 3240, 1575, 375}, QStringLiteral("Ok(&O)"), Default, 0, false, false, 0,
            none);
    }
    void controls()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, parent);
        QFETCH(QRectF, twips);
        QFETCH(QString, text);
        QFETCH(QString, face);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, align);
        QFETCH(QColor, color);

        QWidget *w = windowNamed(window);
        auto *c = w->findChild<QWidget *>(control);
        QVERIFY(c);
        // The parent's name checks the nesting, so a control moved out of its frame fails here
        // even if its position still matches.
        QCOMPARE(c->parentWidget()->objectName(), parent);
        // The design's box, unless its text needs more: then the control
        // grows from the designed edge (the right one for a right-aligned
        // label) and shows all of its text.
        const QRect design = Twips::rect(twips.x(), twips.y(), twips.width(), twips.height());
        const QRect got = c->geometry();
        const bool rightAligned = align == int(Qt::AlignRight);
        QCOMPARE(rightAligned ? got.right() : got.left(), rightAligned ? design.right() : design.left());
        QCOMPARE(got.top(), design.top());
        // A control never comes out smaller than its designed box.
        QVERIFY(got.width() >= design.width() && got.height() >= design.height());
        // Check boxes and text labels are the controls whose size follows their text; a label
        // showing a picture does not count.
        const bool textControl = qobject_cast<QCheckBox *>(c)
            || (qobject_cast<QLabel *>(c) && qobject_cast<QLabel *>(c)->pixmap().isNull());
        if (textControl) {
            // The control must be at least as large as its size hint, so nothing of its text is
            // cut off.
            QVERIFY2(c->sizeHint().width() <= got.width() && c->sizeHint().height() <= got.height(), "the text is cut");
            // When the text fits the design, the control keeps the design's box exactly.
            if (c->sizeHint().width() <= design.width() && c->sizeHint().height() <= design.height())
                QCOMPARE(got, design);
        } else if (!qobject_cast<QPushButton *>(c)) {
            // Push buttons are checked only by the anchored edge, the top and the minimum size
            // above; frames, lists and picture labels must match the design exactly.
            QCOMPARE(got, design);
        }
        // The text is read according to the kind of control: the label's text, the button's text
        // or the group box's title.
        if (auto *l = qobject_cast<QLabel *>(c); l && l->pixmap().isNull())
            QCOMPARE(l->text(), text);
        else if (auto *b = qobject_cast<QAbstractButton *>(c))
            QCOMPARE(b->text(), text);
        else if (auto *g = qobject_cast<QGroupBox *>(c))
            QCOMPARE(g->title(), text);

        const QFont f = c->font();
        if (face == Default) {
            // With a Default row the control takes the application's font.
            QCOMPARE(f.family(), QApplication::font().family());
            QCOMPARE(f.pointSizeF(), QApplication::font().pointSizeF());
        } else {
            QCOMPARE(f.family(), face);
            QCOMPARE(f.pointSizeF(), points);
            QCOMPARE(f.bold(), bold);
            QCOMPARE(f.italic(), italic);
        }
        if (auto *l = qobject_cast<QLabel *>(c)) {
            // Only the horizontal part of the alignment is compared, so a vertical flag on the
            // label does not matter.
            QCOMPARE(int(l->alignment() & Qt::AlignHorizontal_Mask), align);
            QVERIFY(l->frameShape() == QFrame::NoFrame);
            QVERIFY(l->focusPolicy() == Qt::NoFocus);
        }
        // The colour is checked only for rows that give one, as the text colour of the palette.
        if (color.isValid())
            QCOMPARE(c->palette().color(QPalette::WindowText), color);
    }

    void japaneseFacesResolveToJapaneseFonts()
    {
        // QFontInfo reports the font actually matched, so this fails if the substitutions do not
        // lead to these installed families.
        QCOMPARE(QFontInfo(gothicFont(12)).family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(QFontInfo(timesFont(12, true)).family(), QStringLiteral("Liberation Serif"));
    }

    void pictures()
    {
        // The notice's information sign and the program icon: 32 x 32 each.
        const QImage sign = forms().fileLoadingInfo.get()->Image1->pixmap().toImage();
        QCOMPARE(sign.size(), QSize(32, 32));
        const QColor centre = sign.pixelColor(16, 20), ring = sign.pixelColor(16, 28);
        QVERIFY(centre.red() > 200 && centre.green() > 200 && centre.blue() > 200);  // the white "i"
        QVERIFY(ring.blue() > 100 && ring.red() < 50 && ring.green() < 50);          // the dark blue circle
        // The program icon is read straight from the resources.
        const QImage icon(QStringLiteral(":/pellarin.png"));
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.pixelColor(1, 1), QColor(Qt::white));
        QCOMPARE(icon.pixelColor(16, 6), QColor(Qt::red));  // the top bar of the mark
    }

    void splashVersionIsSetWhenCreated()
    {
        App().VersionText = QStringLiteral("3.5");
        // No splash exists after cleanup, so get() builds one now, reading 3.5.
        QCOMPARE(forms().startupForm.get()->Ver->text(), QStringLiteral("Ver 3.5"));
        App().VersionText = QStringLiteral("2.11");
        // get() returns the splash built above, which keeps the text it read when it was created.
        QCOMPARE(forms().startupForm.get()->Ver->text(), QStringLiteral("Ver 3.5"));
        forms().startupForm.close();
        // Closing destroys the splash, so this get() builds a new one that reads 2.11.
        QCOMPARE(forms().startupForm.get()->Ver->text(), QStringLiteral("Ver 2.11"));
    }

    // ------------------------------------------------------------ counts and texts at showing

    void fileStatusCounts_data()
    {
        // Each existing file holds three records and the missing files are listed but never
        // written, so the expected counts follow from the two numbers.
        QTest::addColumn<int>("existing");  // data files of three records each
        QTest::addColumn<int>("missing");   // configured files that do not exist
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("records");
        QTest::newRow("none configured") << 0 << 0 << "0"
                                         << "0";
        // Two written files and one missing one: the file count is 3 because it counts every
        // configured entry; the record count is 2 x 3 = 6.
        QTest::newRow("three, one missing") << 2 << 1 << "3"
                                            << "6";
        // A missing file still counts as a file but gives no records.
        QTest::newRow("one missing only") << 0 << 1 << "1"
                                          << "0";
    }
    void fileStatusCounts()
    {
        QFETCH(int, existing);
        QFETCH(int, missing);
        QFETCH(QString, files);
        QFETCH(QString, records);
        QTemporaryDir data;
        ProgramSettings &s = App().settings;
        // Slot 0 is kept as an empty placeholder, so entry n sits at index n.
        s.DataFiles = {QString()};
        for (int i = 0; i < existing; ++i)
            s.DataFiles << fixtures::writeDataFile(
                data.path(), QStringLiteral("%1.qnr").arg(i), QStringLiteral("東京都"),
                {QStringLiteral("100-0001千代田"), QStringLiteral("100-0002皇居外苑"),
                 QStringLiteral("100-0003一ツ橋")});
        for (int i = 0; i < missing; ++i)
            s.DataFiles << data.filePath(QStringLiteral("missing%1.qnr").arg(i));
        // For example, with two existing files and one missing, DataFiles has 4 items and the
        // count becomes 3.
        s.DataFileCount = int(s.DataFiles.size()) - 1;
        // Reads the configured files into the table that the record count comes from.
        App().reload();

        QString shownFiles, shownRecords;
        // The lambda inspects the window while showFileInfoWindow waits on it, then clicks Ok so
        // that call returns.
        whileModal(showFileInfoWindow, [&] {
            FileInfo *w = forms().fileInfo.ifExists();
            QVERIFY(w && w->isVisible());
            shownFiles = w->FileCount->text();
            shownRecords = w->MaxDataCount->text();
            w->Ok_Key->click();
        });
        QCOMPARE(shownFiles, files);
        QCOMPARE(shownRecords, records);
    }

    void countsAboveSixteenBitsShowAsTheyAre()
    {
        QStringList lines;
        // 40000 is above 32767, so a count kept in 16 bits would show wrongly.
        for (int i = 0; i < 40000; ++i)
            lines << QStringLiteral("100-%1東京都").arg(i, 4, 10, QLatin1Char('0'));
        App().setTable(RecordTable::fromJoinedLines(lines));
        App().settings.DataFileCount = 40000;
        FileInfo *w = forms().fileInfo.get();
        // Creating the window alone does not fill in the counts.
        QCOMPARE(w->FileCount->text(), QStringLiteral("MaxFile"));  // the layout text until shown
        w->ReVeiwInfo();
        QCOMPARE(w->FileCount->text(), QStringLiteral("40000"));
        QCOMPARE(w->MaxDataCount->text(), QStringLiteral("40000"));
        // A long count is never cut off: its label grows to the left.
        App().settings.DataFileCount = 32767;
        // 9999999 records give a seven-digit count, more than the designed label was sized for.
        App().setTable(RecordTable::fromJoinedLines(QStringList(9999999, QStringLiteral("1234567890"))));
        w->ReVeiwInfo();
        QVERIFY(w->FileCount->sizeHint().width() <= w->FileCount->width());
        QVERIFY(w->MaxDataCount->sizeHint().width() <= w->MaxDataCount->width());
        // The record label keeps the right edge of its designed box and has grown leftwards.
        QCOMPARE(w->MaxDataCount->geometry().right(), Twips::rect(2040, 840, 975, 255).right());
        // Resets the table and count that this function changed.
        App().setTable({});
        App().settings.DataFileCount = 0;
    }

    void fileStatusIsRefreshedAtEveryShowing()
    {
        App().setTable({});
        App().settings.DataFiles = {QString()};
        App().settings.DataFileCount = 0;
        FileInfo *w = forms().fileInfo.get();
        w->show();
        QCOMPARE(w->FileCount->text(), QStringLiteral("0"));
        w->Ok_Key->click();
        // Two entries that are never loaded: the shown file count follows DataFileCount, with no
        // reload needed.
        App().settings.DataFiles = {QString(), QStringLiteral("/x.qnr"), QStringLiteral("/y.qnr")};
        App().settings.DataFileCount = 2;
        // The second show is after Ok hid the window, so the counts are read again on this
        // showing.
        w->show();
        QCOMPARE(w->FileCount->text(), QStringLiteral("2"));
        App().settings.DataFiles = {QString()};
        App().settings.DataFileCount = 0;
    }

    void versionIsSetAtEveryShowing()
    {
        Ver *w = forms().ver.get();
        App().VersionText = QStringLiteral("3.5");
        // Changing VersionText alone does not update a window that already exists.
        QCOMPARE(w->Label2->text(), QStringLiteral("2.11"));
        w->show();
        QCOMPARE(w->Label2->text(), QStringLiteral("3.5"));
    }

    // ------------------------------------------------------------ Ok, Enter, Esc, close box

    void keysHideTheWindow_data()
    {
        QTest::addColumn<QString>("window");
        // 0 clicks the Ok button; any other value is the key to press.
        QTest::addColumn<int>("key");  // 0: click the Ok button
        for (const char *w : {"Ver", "FileInfo"}) {
            QTest::addRow("%s Ok", w) << QString::fromLatin1(w) << 0;
            QTest::addRow("%s Enter", w) << QString::fromLatin1(w) << int(Qt::Key_Return);
            // The keypad Enter is sent with KeypadModifier, as a keypad delivers it.
            QTest::addRow("%s keypad Enter", w) << QString::fromLatin1(w) << int(Qt::Key_Enter);
            QTest::addRow("%s Esc", w) << QString::fromLatin1(w) << int(Qt::Key_Escape);
            QTest::addRow("%s Alt+O", w) << QString::fromLatin1(w) << int(Qt::Key_O);
        }
    }
    void keysHideTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(int, key);
        const bool ver = window == u"Ver";
        // QPointer becomes null if the window is destroyed, so the checks after the modal loop can
        // tell a hidden window from a deleted one.
        QPointer<QWidget> shown;
        bool hiddenByKey = false;
        whileModal(ver ? showVersionWindow : showFileInfoWindow, [&] {
            shown = windowNamed(window);
            QVERIFY(QTest::qWaitForWindowActive(shown));
            QVERIFY(QApplication::activeModalWidget() == shown);
            auto *ok = shown->findChild<QPushButton *>(ver ? QStringLiteral("Command1") : QStringLiteral("Ok_Key"));
            // The Ok button is the default, which is what lets Enter reach it from the window.
            QVERIFY(ok->isDefault());
            if (key == 0)
                ok->click();
            else if (key == Qt::Key_O)
                press(shown, Qt::Key_O, Qt::AltModifier);
            else
                press(shown, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // A mnemonic clicks its button with a short animation.
            QTRY_VERIFY_WITH_TIMEOUT(!shown->isVisible(), 2000);
            // Set only when the wait succeeded, because a failed QTRY returns from the lambda
            // before this line.
            hiddenByKey = true;
        });
        QVERIFY(hiddenByKey);
        // Hidden, not destroyed: the modal loop has returned.
        QVERIFY(shown);
        QVERIFY(!shown->isVisible());
        // The holder still has the window after it was hidden.
        QVERIFY(ver ? forms().ver.exists() : forms().fileInfo.exists());
        // Posted deletions are delivered before the second check, so a deleteLater posted on
        // hiding would show up here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown);
    }

    void closeBoxDestroysAndALaterUseRecreates_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("version") << "Ver";
        QTest::newRow("file status") << "FileInfo";
    }
    void closeBoxDestroysAndALaterUseRecreates()
    {
        QFETCH(QString, window);
        const bool ver = window == u"Ver";
        auto open = ver ? showVersionWindow : showFileInfoWindow;
        QPointer<QWidget> first;
        whileModal(open, [&] {
            first = windowNamed(window);
            // Leave a trace that the initial layout does not have.
            first->findChild<QLabel *>(QStringLiteral("Label1"))->setText(QStringLiteral("changed"));
            // close() returns true only when the close was accepted.
            QVERIFY(first->close());
        });
        // After the close box the holder no longer has the window.
        QVERIFY(!(ver ? forms().ver.exists() : forms().fileInfo.exists()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Once posted deletions are delivered, the window itself is gone.
        QVERIFY(!first);

        QString label;
        QPointF pos;
        whileModal(open, [&] {
            // This get() builds a new window from the initial layout.
            QWidget *again = windowNamed(window);
            label = again->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            pos = Twips::pos(again);
            again->hide();
        });
        // The first label shows its designed text again, not changed, which shows a new instance
        // was built.
        QCOMPARE(label, ver ? QStringLiteral("Pellarin  Ver") : QStringLiteral("データファイル数"));
        // The new window is also centred when shown, in the twips that Twips::pos reports.
        QCOMPARE(pos, centred(windowNamed(window)));
    }

    void centredAtEveryShowing_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("version") << "Ver";
        QTest::newRow("file status") << "FileInfo";
    }
    void centredAtEveryShowing()
    {
        QFETCH(QString, window);
        auto open = window == u"Ver" ? showVersionWindow : showFileInfoWindow;
        // The second showing starts from where the user left the window at 3, 4, so passing it
        // shows that every showing centres the window anew.
        for (int showing = 0; showing < 2; ++showing) {
            QPointF pos;
            whileModal(open, [&] {
                QWidget *w = windowNamed(window);
                pos = Twips::pos(w);
                w->move(3, 4);  // the user moves it before Ok
                w->hide();
            });
            // windowNamed returns the same hidden window that was shown, so the centre is worked
            // out for that window.
            QCOMPARE(pos, centred(windowNamed(window)));
        }
    }
};

// QTEST_MAIN makes the QApplication the widgets need and runs every private slot as a test
// function.
QTEST_MAIN(TestInfoWindows)
#include "test_infowindows.moc"
