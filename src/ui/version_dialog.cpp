/*
 * Builds a small window of two labels and an OK button, a new one for each call.
 */
#include "ui/version_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAbort::TAbort(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Abort"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("ミラボ Ver 3.83S"), this));
    layout->addWidget(new QLabel(QStringLiteral("ミラボ開発チーム"), this));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // Its own button only hides it; the application releases it at the end.
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(ok);
}

TAbort* ShowVersionDialog()
{
    auto* dlg = new TAbort(qApp->activeWindow());
    // The new window must not be deleted along with the active one. Changing the parent also hides
    // a widget, so show() comes after it.
    dlg->setParent(nullptr);
    dlg->show();
    return dlg;
}
