// The speed buttons' pictures: each shows a drawing in its picture box (no blank white
// box), is drawn at the screen's pixel ratio, and has its own disabled image.
#include "forms/main_window/frmmain.h"
#include "forms/shortform.h"
#include "support/app_fixture.h"
#include "ui_frmmain.h"
#include "ui_shortform.h"

#include <QIcon>
#include <QImage>
#include <QToolButton>

namespace {

// Pixels of the picture box (face coordinates) that are drawn in something darker than
// the paper: a blank box has none.
int InkedPixels(const QImage& face, QRect box)
{
    const qreal ratio = face.devicePixelRatio();
    const QRect inDevice((QPointF(box.topLeft()) * ratio).toPoint(), (QSizeF(box.size()) * ratio).toSize());
    int n = 0;
    for (int y = inDevice.top(); y <= inDevice.bottom(); ++y)
        for (int x = inDevice.left(); x <= inDevice.right(); ++x) {
            const QRgb c = face.pixel(x, y);
            if (qMin(qMin(qRed(c), qGreen(c)), qBlue(c)) < 200) ++n;
        }
    return n;
}

struct Face {
    QToolButton* button;
    QRect box;  // the picture box inside the face
};

void ExpectDrawnSharpWithDisabledState(const Face& f)
{
    SCOPED_TRACE(f.button->objectName().toStdString());
    const QIcon icon = f.button->icon();
    const QSize size = f.button->iconSize();
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap face = icon.pixmap(size, ratio, QIcon::Normal, QIcon::Off);
        EXPECT_EQ(face.devicePixelRatio(), ratio);
        EXPECT_EQ(face.size(), (QSizeF(size) * ratio).toSize());
        const QImage normal = face.toImage();
        // Inner part of the box, inside its outline.
        EXPECT_GT(InkedPixels(normal, f.box.adjusted(2, 2, -2, -2)), f.box.width() * f.box.height() / 8);
        const QImage disabled = icon.pixmap(size, ratio, QIcon::Disabled, QIcon::Off).toImage();
        EXPECT_NE(disabled, normal);
    }
}

}  // namespace

using Glyphs = testing_support::StartedAppFixture;

TEST_F(Glyphs, EveryMainWindowButtonShowsWhatItDoes)
{
    auto* u = frmMain->ui.get();
    for (QToolButton* b : {u->CopyStart, u->BitBtn2_1, u->BitBtn2, u->BitBtn4, u->BitBtn3, u->BitBtn5,
                           u->BitBtn6, u->BitBtn7, u->BitBtn1, u->BitBtn8})
        ExpectDrawnSharpWithDisabledState({b, QRect(6, 5, 14, 19)});
}

TEST_F(Glyphs, EveryCompactWindowCopyButtonShowsWhatItDoes)
{
    TShortForm compact;
    auto* s = compact.ui.get();
    for (QToolButton* b : {s->SPMono, s->SPGly, s->SPColor, s->SPManual})
        ExpectDrawnSharpWithDisabledState({b, QRect(17, 6, 16, 20)});
    for (QToolButton* b : {s->SpeedButton2, s->SpeedButton3})
        ExpectDrawnSharpWithDisabledState({b, QRect(4, 6, 16, 20)});
}
