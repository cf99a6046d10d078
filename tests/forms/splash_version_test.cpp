#include "forms/help_viewer.h"
#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "forms/opening_form.h"
#include "forms/version_dialog.h"
#include "logic/cp932.h"
#include "support/app_fixture.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <cstdlib>

using testing_support::AppFixture;

namespace {

// Watches the top-level windows while the event loop is given a turn, and notes every
// splash screen that was visible.
struct SplashWatch {
    QTimer timer;
    int seen = 0;
    QSize size;
    QRect picture;
    QRect panel;
    SplashWatch()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<TOpening_Form*>(w); s && s->isVisible()) {
                    ++seen;
                    size = s->size();
                    picture = s->Image1->geometry();
                    panel = s->Panel1->geometry();
                }
        });
        timer.start();
    }
};

int SplashWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TOpening_Form*>(w)) ++n;
    return n;
}

}  // namespace

class SecondaryWindows : public AppFixture {};

TEST_F(SecondaryWindows, TheSplashIsShownDuringStartUpWhenNoLogoIsClear)
{
    writeSettings(app::ToCp932(QString::fromUtf8("0/0/0/300/72/144/4/100/100/28.7/21/1/0/1/3/0/")));
    SplashWatch watch;
    start();
    watch.timer.stop();
    EXPECT_FALSE(frmMain->NoLogo);
    EXPECT_GE(watch.seen, 1);
    // The picture fills the raised panel but for its left and top bevel.
    EXPECT_EQ(watch.picture.topLeft(), QPoint(5, 5));
    EXPECT_EQ(watch.picture.width(), watch.panel.width() - 5);
    EXPECT_EQ(watch.picture.height(), watch.panel.height() - 5);
    // It is destroyed when its second is over.
    EXPECT_EQ(SplashWindows(), 0);
}

TEST_F(SecondaryWindows, NoSplashWindowIsCreatedWhenNoLogoIsSet)
{
    writeSettings(testing_support::DefaultSettingsBytes());
    SplashWatch watch;
    start();
    QApplication::processEvents();
    watch.timer.stop();
    EXPECT_TRUE(frmMain->NoLogo);
    EXPECT_EQ(watch.seen, 0);
    EXPECT_EQ(SplashWindows(), 0);
}

TEST_F(SecondaryWindows, EachChoiceOpensOneMoreVersionWindowReleasedAtTheEnd)
{
    start();
    frmMain->show();
    frmMain->ui->About1->trigger();
    frmMain->ui->About1->trigger();
    QList<TAbort*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TAbort*>(w); a && a->isVisible()) windows << a;
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(frmMain->isVisible());  // not modal: the main window stays usable
    TAbort* first = windows[0];
    EXPECT_EQ(first->windowTitle(), "バージョン情報");
    EXPECT_EQ(first->size(), QSize(391, 130));
    EXPECT_EQ(first->Label1->text(), "ミラボ Ver3.83S");
    EXPECT_EQ(first->Label4->text(), "2000.12.2");
    EXPECT_EQ(first->Button1->text(), "確　　　認");
    EXPECT_EQ(first->Button1->geometry(), QRect(160, 96, 89, 21));
    EXPECT_EQ(first->Image1->size(), QSize(89, 29));
    EXPECT_FALSE(first->isModal());
    // The second one is set off from the first, so that the choice is seen to work.
    const QPoint apart = windows[1]->pos() - first->pos();
    EXPECT_EQ(QPoint(std::abs(apart.x()), std::abs(apart.y())), QPoint(24, 24));

    // Its own button only hides it; the close box releases it.
    QPointer<TAbort> hidden = first;
    QPointer<TAbort> closed = windows[1];
    first->Button1->click();
    EXPECT_FALSE(first->isVisible());
    closed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    ASSERT_FALSE(hidden.isNull());
    // The hidden one goes with the application.
    app::DestroyLastingWindows();
    EXPECT_TRUE(hidden.isNull());
}

TEST_F(SecondaryWindows, TheManualOpensAtItsContentsFromTheInstalledOrSourceCopy)
{
    start();
    // No help file in the start directory: the copy that comes with the program.
    QTextBrowser* viewer = ShowHelpContents(frmMain->HelpFileName());
    const QString text = viewer->toPlainText();
    EXPECT_FALSE(text.contains("見つかりません"));
    for (const char* topic : {"目次", "白黒コピー", "簡易表示", "オプション設定", "ミラボ.ini", ".cpi", "PDF",
                              "バージョン情報"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
    QFile source(HelpFileCandidates(QString()).last());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_TRUE(source.readAll().contains("name=\"contents\""));
    viewer->close();
}
