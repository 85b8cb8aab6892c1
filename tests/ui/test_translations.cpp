// The program's file-open dialog and message box speak Japanese once Qt's
// translations are in, whatever the user's locale.

#include "app/translations.h"
#include "ui/settings/dialogseam.h"
#include "uitest.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Collects the text of every visible button that has one, sorted so the comparison does not depend
// on the order the platform lays the buttons out in; with "&" mnemonics kept, "キャンセル" sorts before
// "開く(&O)" and "OK" before "キャンセル" by code point.
QStringList buttonTexts(const QWidget *w)
{
    QStringList texts;
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << b->text();
    texts.sort();
    return texts;
}

}  // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // With the default locale set to US English, the Japanese texts checked below cannot come
        // from the locale itself; they can only come from the translations installed next.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The whole test case stops here if the translations could not be installed.
        QVERIFY(installQtTranslations(*qApp));
    }

    void fileOpenDialog()
    {
        const DialogSeam seam = DialogSeam::platform();
        QStringList buttons, labels;
        // Starts non-empty, so the check at the end passes only if openFile really returned and
        // gave an empty path for the cancelled dialog.
        QString chosen = u"not run"_s;
        whileModal([&] { chosen = seam.openFile(nullptr, u"データファイル|*.qnr"_s); },
                   [&] {
                       auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                       // A failed QVERIFY only leaves this lambda; the dialog it left open is then
                       // hidden by whileModal's safety timer, so the test still ends.
                       QVERIFY(dialog);
                       buttons = buttonTexts(dialog->findChild<QDialogButtonBox *>());
                       for (const QLabel *l : dialog->findChildren<QLabel *>())
                           labels << l->text();
                       // Cancelling ends the modal loop, so openFile returns.
                       dialog->reject();
                   });
        QCOMPARE(buttons, (QStringList{u"キャンセル"_s, u"開く(&O)"_s}));
        QVERIFY2(labels.contains(u"ファイル名(&N):"_s), qPrintable(labels.join(u" | "_s)));
        QVERIFY(chosen.isEmpty());
    }

    void messageBox()
    {
        const DialogSeam seam = DialogSeam::platform();
        QStringList buttons;
        // Starts true, so the final check proves that confirm returned false for a rejected box
        // rather than never assigning.
        bool answer = true;
        whileModal([&] { answer = seam.confirm(nullptr, u"Pellarin"_s, u"?"_s); },
                   [&] {
                       auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                       QVERIFY(box);
                       buttons = buttonTexts(box);
                       box->reject();
                   });
        QCOMPARE(buttons, (QStringList{u"OK"_s, u"キャンセル"_s}));
        QVERIFY(!answer);
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
