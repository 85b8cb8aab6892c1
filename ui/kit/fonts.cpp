#include "fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

void installFontSubstitutions()
{
    // IPAPGothic is a proportional Gothic with the metrics of the Windows
    // face; Noto Sans CJK JP is the Japanese cut of Noto, so kanji keep their
    // Japanese forms either way.
    QFont::insertSubstitutions(GothicFace, {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(TimesFace, {QStringLiteral("Liberation Serif"), QStringLiteral("IPAPMincho")});
    QApplication::setFont(gothicFont(9));
}

namespace {
QFont font(const QString &face, double points, bool bold, bool italic)
{
    QFont f(face);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}
}  // namespace

QFont gothicFont(double points, bool bold, bool italic)
{
    return font(GothicFace, points, bold, italic);
}

QFont timesFont(double points, bool bold, bool italic)
{
    return font(TimesFace, points, bold, italic);
}

void growToFitTexts(QWidget *window)
{
    for (QWidget *c : window->findChildren<QWidget *>()) {
        QSize need;
        bool rightAligned = false;
        if (auto *l = qobject_cast<QLabel *>(c); l && l->pixmap().isNull() && !l->text().isEmpty()) {
            need = l->sizeHint();
            rightAligned = l->alignment() & Qt::AlignRight;
        } else if (auto *k = qobject_cast<QCheckBox *>(c); k && !k->text().isEmpty()) {
            need = k->sizeHint();
        } else if (auto *b = qobject_cast<QPushButton *>(c); b && !b->text().isEmpty()) {
            // A push button's size hint has a minimum width of its own; only
            // the text and the frame around it count here.
            QString text = b->text();
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            const QFontMetrics fm(b->font());
            const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b)
                + 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            need = QSize(fm.horizontalAdvance(text) + margin,
                         fm.height() + 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        } else {
            continue;
        }
        QRect r = c->geometry();
        if (need.width() > r.width()) {
            if (rightAligned)
                r.setLeft(r.right() + 1 - need.width());
            else
                r.setWidth(need.width());
        }
        if (need.height() > r.height())
            r.setHeight(need.height());
        if (r != c->geometry())
            c->setGeometry(r);
    }
}
