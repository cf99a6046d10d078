/*
 * Shows the main window's WorkImage in a tool window whose width follows its height in the read
 * area's proportions, on resizing only while FreeAspectView is off. Qt's events are passed on to
 * the Form handlers, which also work directly on the main window: its BitBtn6 is disabled on
 * showing and enabled again on closing. LastWidth and LastHeight carry the outer size from one
 * resize to the next.
 */
#include "forms/printimage.h"

#include "forms/form.h"
#include "forms/main_window/frmmain.h"
#include "imaging/imgkit.h"
#include "logic/convert.h"
#include "ui_frmmain.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <climits>

TPrintImage* PrintImage = nullptr;

TPrintImage::TPrintImage(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("PrintImage"));
    setWindowTitle(QStringLiteral("取得イメージ"));
    // A sizeable tool window without buttons in its caption bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(205, 301);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Exit1 = PopupMenu1->addAction(QStringLiteral("ｲﾒｰｼﾞ表示を閉じる"));
    N1 = PopupMenu1->addSeparator();
    N2 = PopupMenu1->addAction(QStringLiteral("最大化"));
    N3 = PopupMenu1->addAction(QStringLiteral("最小化"));
    N4 = PopupMenu1->addAction(QStringLiteral("元のサイズ"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    N4->setObjectName(QStringLiteral("N4"));
    // The popup menu's commands are ignored while a long operation runs, as the main
    // window's are.
    const auto command = [this](QAction* a, void (TPrintImage::*fn)(QObject*)) {
        connect(a, &QAction::triggered, this,
                [this, a, fn] { ui::runCommand(a, [this, fn](QObject* s) { (this->*fn)(s); }); });
    };
    command(Exit1, &TPrintImage::Exit1Click);
    command(N2, &TPrintImage::N2Click);
    command(N3, &TPrintImage::N3Click);
    command(N4, &TPrintImage::N4Click);
}

void TPrintImage::fitWidthToReadArea()
{
    // A read area of zero height has no proportions: the window keeps its width.
    if (!(frmMain->ReadHeightInch > 0) || !(frmMain->ReadWidthInch > 0)) return;
    const long double ratio = static_cast<long double>(frmMain->ReadWidthInch) /
                              static_cast<long double>(frmMain->ReadHeightInch);
    // The height leads and the fraction is cut off: a height of 301 with a read area of 8 by 10
    // inches gives 240.8, hence 240. Capping at INT_MAX before the conversion keeps a huge ratio
    // from overflowing the int.
    int w = app::TruncToInt(std::min<long double>(static_cast<long double>(height()) * ratio, INT_MAX));
    // A read area far wider than high (an edited info file, a strip of an image) would ask
    // for a window, and a backing store, of thousands of screens: the screen bounds it.
    if (const QScreen* s = screen()) w = std::min(w, s->availableGeometry().width());
    // Resizing leads back here through resizeEvent and FormResize; an unchanged width ends that
    // round trip.
    if (w == width()) return;
    resize(w, height());
}

void TPrintImage::FormShow(QObject*)
{
    frmMain->ui->BitBtn6->setEnabled(false);
    fitWidthToReadArea();
    // The outer frame is recorded, not the client area, because FormResize compares frame sizes.
    LastHeight = frameGeometry().height();
    LastWidth = frameGeometry().width();
}

void TPrintImage::FormResize(QObject*)
{
    if (!frmMain->FreeAspectView) fitWidthToReadArea();
    const QRect outer = frameGeometry();
    // Paints at once if either side has shrunk: going from 301 to 280 in height does, growing on
    // both sides does not.
    if (outer.width() < LastWidth || outer.height() < LastHeight) FormPaint(this);
    LastHeight = outer.height();
    LastWidth = outer.width();
}

void TPrintImage::FormPaint(QObject*) { ImgKitDisplay(this, frmMain->WorkImage, 1); }

void TPrintImage::FormClose(QObject*) { frmMain->ui->BitBtn6->setEnabled(true); }

void TPrintImage::Exit1Click(QObject*) { close(); }
void TPrintImage::N2Click(QObject*) { setWindowState(Qt::WindowMaximized); }
void TPrintImage::N3Click(QObject*) { setWindowState(Qt::WindowMinimized); }
void TPrintImage::N4Click(QObject*) { setWindowState(Qt::WindowNoState); }

void TPrintImage::ShowImage()
{
    // Showing a hidden window already runs FormShow through showEvent. The direct calls below also
    // serve a window that is already visible and gets no new show event.
    setVisible(true);
    FormShow(frmMain);
    FormPaint(frmMain);
}

void TPrintImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ui::runShowingError(this, [this](QObject* s) { FormShow(s); });
}

void TPrintImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes before the window is visible are skipped, as FormShow fits the width and records the
    // size anyway.
    if (isVisible()) ui::runShowingError(this, [this](QObject* s) { FormResize(s); });
}

void TPrintImage::paintEvent(QPaintEvent*) { FormPaint(this); }

void TPrintImage::closeEvent(QCloseEvent* event)
{
    // Exit1Click arrives here too through close(), so BitBtn6 is enabled again whichever way the
    // window is closed.
    FormClose(this);
    event->accept();
}

void TPrintImage::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }
