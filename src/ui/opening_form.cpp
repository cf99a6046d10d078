/*
 * Shows a frameless picture in the middle of the primary screen, blocking the calling thread for a
 * second.
 */
#include "ui/opening_form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QThread>

TOpening_Form::TOpening_Form(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Opening_Form"));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QPixmap(QStringLiteral(":/images/splash.svg")));
    picture->setGeometry(0, 0, 449, 247);
    setFixedSize(449, 247);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void ShowSplashForOneSecond()
{
    auto* splash = new TOpening_Form;
    splash->show();
    // Lets the window paint before the sleep, during which no events run.
    QApplication::processEvents();
    QThread::msleep(1000);
    QApplication::processEvents();
    splash->hide();
    delete splash;
}
