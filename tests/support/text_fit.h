// Whether the texts of a window fit their controls: each label's, button's, check box's
// and radio button's text measured with the control's own font against the room the
// style gives it, each group box's title and frame against its children, and each
// control against the panel that holds it (a text running past a panel's border is cut).
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <utility>

namespace testing_support {

namespace text_fit_detail {

inline QString Describe(const QWidget* w, const QString& what, QSizeF need, QSizeF room)
{
    const QFontInfo font(w->font());
    return QStringLiteral("%1 %2 \"%3\" (%8 %9px): needs %4×%5, has %6×%7")
        .arg(w->window()->objectName(), w->objectName(), what)
        .arg(need.width(), 0, 'f', 1)
        .arg(need.height(), 0, 'f', 1)
        .arg(room.width(), 0, 'f', 1)
        .arg(room.height(), 0, 'f', 1)
        .arg(font.family())
        .arg(font.pixelSize());
}

// The text as drawn: mnemonic ampersands are not shown.
inline QString AsDrawn(QString text) { return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&')); }

// Half a pixel of grace for the rounding of fractional advances.
inline bool Fits(QSizeF need, QSizeF room)
{
    return need.width() <= room.width() + 0.5 && need.height() <= room.height() + 0.5;
}

// The part of `w`'s rectangle (in its own coordinates) that its parent does not cut off.
inline QRect Visible(const QWidget* w, QRect r)
{
    const QWidget* p = w->parentWidget();
    if (!p || w->isWindow()) return r;
    const QRect inParent = p->rect().translated(-w->pos());  // children are clipped to it
    return r.intersected(inParent);
}

inline QSizeF LabelNeed(const QLabel* l, qreal roomWidth)
{
    const QString text = l->text();
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (l->wordWrap()) doc.setTextWidth(roomWidth);
        return {l->wordWrap() ? doc.idealWidth() : doc.size().width(), doc.size().height()};
    }
    const QFontMetricsF fm(l->font());
    const QString shown = l->buddy() ? AsDrawn(text) : text;  // mnemonics only with a buddy
    if (l->wordWrap()) {
        const QRectF r = fm.boundingRect(QRectF(0, 0, roomWidth, 1e6), Qt::TextWordWrap | Qt::AlignLeft, shown);
        return {r.width(), r.height()};
    }
    const QRectF r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, shown);
    return {r.width(), r.height()};
}

// The rows of a group box's top and bottom frame lines: the box painted alone (without
// its children, on a clear ground) and the first and last painted row found in a column
// to the right of the title.
inline std::pair<qreal, qreal> FrameLines(QGroupBox* g)
{
    const qreal dpr = g->devicePixelRatioF();
    QImage img((QSizeF(g->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    const bool filled = g->autoFillBackground();
    g->setAutoFillBackground(false);
    g->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    g->setAutoFillBackground(filled);
    const int x = img.width() - static_cast<int>(6 * dpr);
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(x, y)) > 24) {  // the faint fill inside is no line
            if (first < 0) first = y;
            last = y;
        }
    if (first < 0) return {0, static_cast<qreal>(g->height())};
    return {first / dpr, (last + 1) / dpr};
}

// The label's present text against its room, and against an edit box beside it.
inline void LabelOverflows(QWidget* window, QLabel* l, QStringList& out)
{
    if (l->text().isEmpty()) return;
    QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    room = Visible(l, room);
    if (room.isEmpty()) return;  // wholly behind its parent's edge (a folded panel)
    const QSizeF need = LabelNeed(l, room.width());
    if (!Fits(need, room.size())) out << Describe(l, l->text(), need, room.size());
    // The text keeps two pixels clear of an edit box beside it ("縦" before its edit).
    const QRect lg = l->geometry();
    const Qt::Alignment h = l->alignment() & Qt::AlignHorizontal_Mask;
    const qreal left = lg.left() + room.left() +
                       (h & Qt::AlignRight ? room.width() - need.width()
                        : h & Qt::AlignHCenter ? (room.width() - need.width()) / 2 : 0);
    const qreal right = left + need.width();
    for (QWidget* sibling : l->parentWidget()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        const QRect eg = sibling->geometry();
        if (!sibling->isVisibleTo(window) || eg.bottom() < lg.top() || eg.top() > lg.bottom()) continue;
        if (right > eg.left() - 2 && left < eg.right() + 3)
            out << Describe(l, l->text() + QStringLiteral(" beside ") + sibling->objectName(),
                            QSizeF(left, right), QSizeF(eg.left(), eg.right() + 1));
    }
}

}  // namespace text_fit_detail

// Every text of `window` (and its visible children) that does not fit; empty when all do.
inline QStringList TextOverflows(QWidget* window)
{
    using namespace text_fit_detail;
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            LabelOverflows(window, l, out);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            auto* tool = qobject_cast<QToolButton*>(b);
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) continue;
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            QRect room;
            if (qobject_cast<QCheckBox*>(b))
                room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
            else if (qobject_cast<QRadioButton*>(b))
                room = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
            else if (qobject_cast<QPushButton*>(b))
                room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            else
                room = b->contentsRect();
            room = Visible(b, room);
            if (room.isEmpty()) continue;
            const QFontMetricsF fm(b->font());
            const QRectF r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::TextShowMnemonic, b->text());
            const QSizeF need(r.width(), r.height());
            if (!Fits(need, room.size())) out << Describe(b, AsDrawn(b->text()), need, room.size());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            opt.textAlignment = g->alignment();
            opt.lineWidth = 1;
            const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            const QFontMetricsF fm(g->font());
            const QSizeF need(fm.horizontalAdvance(AsDrawn(g->title())), fm.height());
            if (!Fits(need, g->rect().size()) || !g->rect().contains(label))
                out << Describe(g, AsDrawn(g->title()), need, g->rect().size());
            // The title's text, centred in its rectangle, and the frame's lines as the
            // style really draws them, pass outside what each child draws.
            const qreal titleTop = label.center().y() + 0.5 - fm.height() / 2;
            const qreal titleBottom = titleTop + fm.height();
            const auto [lineTop, lineBottom] = FrameLines(g);
            for (QWidget* c : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!c->isVisibleTo(window)) continue;
                const QRect cg = c->geometry();
                qreal top = cg.top(), bottom = cg.bottom() + 1;
                if (auto* cb = qobject_cast<QAbstractButton*>(c); cb && !cb->text().isEmpty()) {
                    const qreal band = std::max<qreal>(QFontMetricsF(cb->font()).height(),
                                                       cb->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, cb));
                    top = cg.top() + (cg.height() - band) / 2;
                    bottom = top + band;
                }
                const bool underTitle = cg.left() <= label.right() && cg.right() >= label.left();
                if ((underTitle && top < titleBottom) || top <= lineTop || bottom > lineBottom)
                    out << Describe(c, QStringLiteral("inside the frame of ") + g->objectName(),
                                    QSizeF(top, bottom), QSizeF(std::max<qreal>(titleBottom, lineTop), lineBottom));
            }
        }
    }
    return out;
}

// The texts the labels of some windows have shown while a test drove them through their
// states: look() after each state, then overflows() measures every label with each text
// it took (a text that came and went is measured as well as the design's own).
class SeenTexts {
public:
    explicit SeenTexts(QList<QWidget*> windows) : windows_(std::move(windows)) { look(); }

    void look()
    {
        for (QWidget* window : windows_)
            for (QLabel* l : window->findChildren<QLabel*>())
                if (l->window() == window && l->isVisibleTo(window) && !l->text().isEmpty() &&
                    !seen_[l].contains(l->text()))
                    seen_[l] << l->text();
    }

    QStringList overflows() const
    {
        QStringList out;
        for (auto it = seen_.cbegin(); it != seen_.cend(); ++it) {
            QLabel* l = it.key();
            const QString kept = l->text();
            for (const QString& text : it.value()) {
                l->setText(text);
                text_fit_detail::LabelOverflows(l->window(), l, out);
            }
            l->setText(kept);
        }
        out.removeDuplicates();
        return out;
    }

private:
    QList<QWidget*> windows_;
    QMap<QLabel*, QStringList> seen_;
};

}  // namespace testing_support
