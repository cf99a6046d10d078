/*
 * Builds a question with one button for each given text and reports which was pressed. A click
 * stores its index and ends the dialog; Ask shows the dialog modally and turns that index, or a
 * close without a click, into its answer.
 */
#include "forms/choice_dialog.h"

#include "forms/form.h"
#include "platform/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TChoiceDialog::TChoiceDialog(const QString& text, const QStringList& buttons, QWidget* parent)
    : QDialog(parent), text_(text)
{
    setObjectName(QStringLiteral("ChoiceDialog"));
    setWindowTitle(ui::applicationTitle());
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("ChoiceText"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(buttons[i]);
        b->setObjectName(QStringLiteral("Choice%1").arg(i));
        b->setMinimumWidth(90);
        if (i == 0) b->setDefault(true);
        connect(b, &QPushButton::clicked, this, [this, i] {
            chosen_ = i;
            // The result starts at 1 because 0 is QDialog::Rejected, which closing the window
            // gives.
            done(i + 1);
        });
        row->addWidget(b);
        buttons_.push_back(b);
    }
    // The label and buttons were made without a parent; this layout hands them to the dialog,
    // which then deletes them.
    auto* all = new QVBoxLayout(this);
    all->addWidget(label);
    all->addSpacing(8);
    all->addLayout(row);
    ui::setUpWindow(this, {.border = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowCloseButtonHint});
    // The size is fixed before centring, which needs the final one.
    setFixedSize(sizeHint());
    ui::centreOnScreen(this);
    ui::setUpKeyboardAndNames(this);
}

int TChoiceDialog::Ask(QWidget* parent, const QString& text, const QStringList& buttons)
{
    TChoiceDialog dialog(text, buttons, parent);
    ui::prompter().showModal(&dialog);
    // With three buttons, a closed window gives 2.
    return dialog.Chosen() < 0 ? int(buttons.size()) - 1 : dialog.Chosen();
}
