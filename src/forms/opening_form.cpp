#include "forms/opening_form.h"

#include "forms/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>

namespace {

// The window is laid out at 120 pixels per inch and scaled to the screen's resolution
// when it is created (about 460 × 254 at 96 pixels per inch).
constexpr double kDesignDpi = 120.0;
constexpr int kBevelWidth = 5;

int Scaled(int designPixels, double scale) { return static_cast<int>(designPixels * scale); }

}  // namespace

TOpening_Form::TOpening_Form(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Opening_Form"));
    // Never seen: the window has no caption bar.
    setWindowTitle(QStringLiteral("Opening_Form"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInch() / kDesignDpi : 0.8;
    ui::setUpWindow(this, {.border = Qt::SplashScreen | Qt::FramelessWindowHint,
                           .fixedSize = {Scaled(575, scale), Scaled(318, scale)},
                           .fontPixels = 15});

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(kBevelWidth);
    Panel1->setGeometry(0, Scaled(-3, scale), Scaled(576, scale), Scaled(322, scale));
    auto* caption = new QLabel(QStringLiteral("Panel1"), Panel1);  // hidden under the picture
    caption->setGeometry(Panel1->rect());
    caption->setAlignment(Qt::AlignCenter);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setGeometry(kBevelWidth, kBevelWidth, Scaled(449, scale), Scaled(247, scale));
    FormCreate(this);
    ui::centreOnScreen(this);
}

void TOpening_Form::FormCreate(QObject*)
{
    // The picture starts inside the left and top bevel and reaches the panel's right and
    // bottom edges.
    Image1->resize(Panel1->width() - kBevelWidth, Panel1->height() - kBevelWidth);
    Image1->setPixmap(QIcon(QStringLiteral(":/images/splash.svg")).pixmap(Image1->size()));
}

void TOpening_Form::FormClose(QObject*) { setAttribute(Qt::WA_DeleteOnClose); }

void TOpening_Form::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    event->accept();
}

void ShowSplashForOneSecond()
{
    QPointer<TOpening_Form> splash = new TOpening_Form;  // owned by the application
    splash->show();
    QApplication::processEvents();
    QThread::msleep(1000);
    QApplication::processEvents();
    if (splash) {
        splash->hide();
        delete splash;
    }
}
