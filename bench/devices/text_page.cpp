/*
 * Draws a synthetic page with QPainter, then roughens its bytes directly with noise. Positions and
 * font sizes are given in millimetres and scaled by the resolution, so the layout stays the same
 * while the pixel count changes. Later shapes cover earlier ones, and the noise comes last so that
 * it lies over text, photograph and paper alike. The random seed is fixed, which makes the noise
 * repeatable from run to run.
 */
#include "devices/text_page.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <random>

namespace bench {

// A page as a copier sees it: a heading, paragraphs of Japanese and Latin text, and a
// photograph with a caption, on paper that is not quite white, with a scanner's noise.
QImage TextAndPhotoPage(int dpi)
{
    // At 300 dpi this gives 2481 × 3507 pixels. The copy bench checks the width of its scans
    // against this page's width.
    const int w = int(std::lround(8.27 * dpi)), h = int(std::lround(11.69 * dpi));
    QImage page(w, h, QImage::Format_RGB888);
    page.fill(QColor(246, 244, 238));
    const double mm = dpi / 25.4;
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont heading(QStringLiteral("Noto Sans CJK JP"));
    // Sizes in pixels do not depend on the resolution stored in the image, as sizes in points
    // would. At 300 dpi a millimetre is 11.81 pixels, so 7 mm becomes 82.
    heading.setPixelSize(int(7 * mm));
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(QColor(20, 20, 30));
    p.drawText(QRectF(20 * mm, 18 * mm, w - 40 * mm, 12 * mm), QStringLiteral("市民会館だより　Community Hall News"));
    // The photograph: sky, hills and a lake, with grain.
    const QRect photo(int(20 * mm), int(38 * mm), int(170 * mm), int(95 * mm));
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, QColor(90, 140, 210));
    // The stops at 0.55 and 0.56 are about 11 rows apart at 300 dpi, which makes a sharp horizon
    // instead of a slow blend.
    sky.setColorAt(0.55, QColor(200, 215, 230));
    sky.setColorAt(0.56, QColor(60, 110, 60));
    sky.setColorAt(1, QColor(40, 80, 120));
    p.fillRect(photo, sky);
    for (int i = 0; i < 3; ++i) {
        QPainterPath hill;
        const double base = photo.top() + photo.height() * (0.5 + 0.08 * i);
        hill.moveTo(photo.left(), base);
        // The ridge is sampled every 2 mm, 23 pixels at 300 dpi. The step must be at least 1 for
        // the loop to advance, which takes 13 dpi or more.
        for (int x = 0; x <= photo.width(); x += int(2 * mm))
            hill.lineTo(photo.left() + x,
                        base - photo.height() * 0.12 * (1 + std::sin(x / (13.0 * mm) + i * 2.1)) / (1 + i));
        hill.lineTo(photo.right(), photo.top() + photo.height() * 0.62);
        hill.lineTo(photo.left(), photo.top() + photo.height() * 0.62);
        p.fillPath(hill, QColor(50 + 30 * i, 90 + 20 * i, 50 + 10 * i));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 235, 180));
    p.drawEllipse(QPointF(photo.left() + photo.width() * 0.8, photo.top() + photo.height() * 0.18), 9 * mm, 9 * mm);
    QFont body(QStringLiteral("Noto Sans CJK JP"));
    body.setPixelSize(int(3.7 * mm));  // 10.5 point
    p.setFont(body);
    p.setPen(QColor(25, 25, 25));
    p.drawText(QRectF(20 * mm, 135 * mm, 170 * mm, 6 * mm),
               QStringLiteral("写真：春の湖畔（撮影　山田）  The lake in spring."));
    const QString paragraph = QStringLiteral(
        "今月の催しは、子どものための読書会と、大人のための写真教室です。会場は二階の大会議室で、"
        "参加は無料ですが、申し込みが必要です。The reading circle meets every Saturday at ten; bring a "
        "book you like and a friend who has not read it yet. 駐車場には限りがありますので、公共の交通機関を"
        "ご利用ください。");
    double y = 145 * mm;
    // Repeats the paragraph down the page, moving on by the height it really took plus 4 mm. A new
    // one starts no lower than 30 mm from the bottom, and its box ends at 20 mm, where the text is
    // cut.
    while (y < h - 30 * mm) {
        const QRectF box(20 * mm, y, 170 * mm, h - 20 * mm - y);
        QRectF used;
        p.drawText(box, Qt::TextWordWrap, paragraph, &used);
        y += used.height() + 4 * mm;
    }
    p.end();
    // Grain of the sensor, and of the photograph more.
    std::mt19937 gen(7);
    for (int yy = 0; yy < h; ++yy) {
        uchar* row = page.scanLine(yy);
        const bool inPhoto = yy >= photo.top() && yy <= photo.bottom();
        for (int x = 0; x < 3 * w; ++x) {
            // Counted in bytes, three to a pixel, so each channel gets its own noise: -12 to 11 in
            // the photograph, -3 to 2 elsewhere. QRect's right() is the last column inside, hence
            // the + 1.
            const int amp = inPhoto && x >= 3 * photo.left() && x < 3 * (photo.right() + 1) ? 24 : 6;
            row[x] = uchar(std::clamp(int(row[x]) + int(gen() % unsigned(amp)) - amp / 2, 0, 255));
        }
    }
    return page;
}

}  // namespace bench
