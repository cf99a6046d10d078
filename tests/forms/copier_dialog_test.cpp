// The copier's panel from the main window's menu: every choice through the dialog, into
// copier.conf and back; cancel keeps what was; the window's texts and names.
#include "forms/copier_dialog.h"

#include "forms/main_window/frmmain.h"
#include "support/app_fixture.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/text_fit.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testing_support::ReadAll;

// Runs the real menu action against a configuration folder of its own. Each test hands openPanel a
// script that works the dialog and closes it with OK or cancel, then checks the main window's
// choices, the saved file or both.
class CopierDialog : public testing_support::StartedAppFixture {
protected:
    QTemporaryDir config;
    // Declared after `config`, whose path it reads while being built; members are initialised in
    // the order of declaration.
    testing_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};

    // Opens the panel from the menu; `script` works its controls while it is up.
    void openPanel(const std::function<void(TCopierDialog*)>& script)
    {
        // Queued before the menu item is triggered, as the script is what closes the panel. The
        // tests read results right after openPanel and their scripts capture locals by reference,
        // so the script must have finished by then. The cast gives null if some other dialog comes
        // up.
        prompter->modalScripts.push_back([script](QDialog* d) { script(qobject_cast<TCopierDialog*>(d)); });
        frmMain->ui->N3->trigger();
    }
};

TEST_F(CopierDialog, TheMenuItemFollowsTheCompactOneAndKeepsTheWindowsSize)
{
    const QList<QAction*> items = frmMain->menuBar()->actions();
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items[3], frmMain->ui->N2);
    EXPECT_EQ(items[4], frmMain->ui->N3);
    EXPECT_EQ(frmMain->ui->N3->text(), "機能(&F)");
    frmMain->show();
    // Lets the layout settle, so that the heights and rectangles below are those of the shown
    // window.
    QApplication::processEvents();
    // The five items stay on one line of the menu bar.
    const int oneLine = frmMain->menuBar()->fontMetrics().height() + 12;
    EXPECT_LE(frmMain->menuBar()->height(), oneLine);
    for (QAction* a : items) EXPECT_FALSE(frmMain->menuBar()->actionGeometry(a).isEmpty()) << a->text().toStdString();
    EXPECT_EQ(frmMain->width(), 351);
}

// Goes through each value of each key in one running window, so choices from earlier rounds stay
// in force and the comparisons cover the whole set, not just the key being changed.
TEST_F(CopierDialog, EveryChoiceGoesToTheFileAndComesBack)
{
    for (const copier::Key& key : copier::Keys()) {
        for (size_t value = 0; value < key.values.size(); ++value) {
            SCOPED_TRACE(std::string(key.name) + "=" + key.values[value]);
            openPanel([&](TCopierDialog* d) {
                // A failed ASSERT leaves only this script, not the test; the checks after
                // openPanel still run.
                ASSERT_NE(d, nullptr);
                const auto& buttons = d->Buttons(key.name);
                ASSERT_FALSE(buttons.empty());
                if (buttons.size() == 1)  // a check box: ticked for the second value
                    buttons.front()->setChecked(value == 1);
                else
                    buttons[value]->setChecked(true);
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            });
            EXPECT_EQ(frmMain->CopierChoices.value(key.name), QString::fromLatin1(key.values[value]));
            // The line before checks the choice in memory; this one reads the file back and
            // compares every key.
            EXPECT_EQ(copier::LoadOptions(), frmMain->CopierChoices);
            // The panel opens again on what was chosen.
            openPanel([&](TCopierDialog* d) {
                EXPECT_EQ(d->Chosen(), frmMain->CopierChoices);
                // Leaves by cancel, so that this second opening changes nothing for the next
                // round.
                QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
            });
        }
    }
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(CopierDialog, TheFolderIsTypedAndCancelKeepsWhatWasChosen)
{
    const QString folder = QStringLiteral("/srv/コピー 保存");
    openPanel([&](TCopierDialog* d) {
        EXPECT_FALSE(d->FolderEdit()->parentWidget()->isEnabled()) << "no PDF: no folder";
        // The third destination is Both, as the saved options show below. Choosing it enables the
        // folder's surrounding widget, and the edit with it.
        QTest::mouseClick(d->Buttons("destination")[2], Qt::LeftButton);
        EXPECT_TRUE(d->FolderEdit()->parentWidget()->isEnabled());
        d->FolderEdit()->setText(folder);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(copier::LoadOptions().pdfFolder(), folder);
    EXPECT_EQ(copier::LoadOptions().destination(), copier::Destination::Both);
    // The raw bytes are kept, so that the check after the cancel would notice even a rewrite with
    // other formatting.
    const QByteArray kept = ReadAll(copier::OptionsPath());
    openPanel([&](TCopierDialog* d) {
        d->Buttons("sides")[2]->setChecked(true);
        d->FolderEdit()->setText(QStringLiteral("/elsewhere"));
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    });
    // This test saved no choice of sides, so OneToOne is the default, and the cancelled click on
    // the third button must not replace it.
    EXPECT_EQ(frmMain->CopierChoices.sides(), copier::Sides::OneToOne);
    EXPECT_EQ(ReadAll(copier::OptionsPath()), kept);
}

TEST_F(CopierDialog, AFileThatCannotBeWrittenIsSaidAndTheChoiceHoldsForTheRun)
{
    // A folder in that place makes the write fail even for root, whom file permissions would not
    // stop.
    QDir().mkpath(copier::OptionsPath());  // a folder where the file should be
    openPanel([](TCopierDialog* d) {
        d->Buttons("sides")[1]->setChecked(true);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // The choice is in force in memory although saving it failed, and the user is told once.
    EXPECT_EQ(frmMain->CopierChoices.sides(), copier::Sides::OneToTwo);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->messages[0].text.startsWith("コピー機能の設定を保存できませんでした。"));
}

TEST_F(CopierDialog, JapaneseTextsThatFitAndNamesForEveryControl)
{
    // Built directly on default options, without the menu or a script, since only its looks and
    // names are examined.
    TCopierDialog d{copier::Options()};
    EXPECT_EQ(d.windowTitle(), "コピー機能");
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(testing_support::TextOverflows(&d), QStringList());
    EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "a fixed size";
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    // With MIRABO_SHOT set to a file name, a picture of the dialog is saved there; it plays no
    // part in the result.
    if (const QByteArray shot = qgetenv("MIRABO_SHOT"); !shot.isEmpty()) d.grab().save(QString::fromLocal8Bit(shot));
}

TEST_F(CopierDialog, CombineAndTheIdCardEnableWhatTheyUseAndTheCardsPlaceIsKept)
{
    openPanel([&](TCopierDialog* d) {
        // The first button of a key stands for its whole group.
        const auto enabled = [d](const char* key) { return d->Buttons(key).front()->isEnabled(); };
        EXPECT_FALSE(enabled("combine_order")) << "no 集約: no order";
        EXPECT_FALSE(enabled("combine_border"));
        d->Buttons("combine")[1]->click();  // short texts: a click in the middle misses them
        EXPECT_FALSE(enabled("combine_order")) << "2in1 has no order to choose";
        EXPECT_TRUE(enabled("combine_border"));
        // The third choice is 4in1, read back as 4 below. The order matters only from here on,
        // while the border was already open to 2in1.
        d->Buttons("combine")[2]->click();
        EXPECT_TRUE(enabled("combine_order"));
        EXPECT_FALSE(d->CardLeftEdit()->isEnabled());
        d->Buttons("idcard")[0]->click();
        // Choosing the card greys out combine but does not clear it: the saved options still hold
        // 4.
        EXPECT_FALSE(enabled("combine")) << "an ID card is a sheet of its own";
        EXPECT_FALSE(enabled("combine_order"));
        EXPECT_TRUE(d->CardLeftEdit()->isEnabled());
        d->CardLeftEdit()->setText(QStringLiteral("12.5"));
        // Typed key by key, because setText would bypass a validator. Of "x40" only "40" remains,
        // which is read back as 40 mm.
        QTest::keyClicks(d->CardTopEdit(), QStringLiteral("x40"));  // the letter is refused
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    const copier::Options kept = copier::LoadOptions();
    EXPECT_TRUE(kept.idCard());
    EXPECT_EQ(kept.combine(), 4);
    // Left is the x and top the y of the offset, in millimetres, and a fraction such as 12.5
    // survives the file.
    EXPECT_EQ(kept.idCardOffsetMm(), QPointF(12.5, 40));
    openPanel([&](TCopierDialog* d) {
        EXPECT_EQ(d->CardLeftEdit()->text(), "12.5");
        EXPECT_EQ(d->CardTopEdit()->text(), "40");
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    });
    // The panel opened and closed with OK on the defaults leaves the card's keys empty.
    frmMain->CopierChoices = copier::Options();
    openPanel([](TCopierDialog* d) { QTest::mouseClick(d->OkButton(), Qt::LeftButton); });
    EXPECT_EQ(frmMain->CopierChoices, copier::Options());
}

}  // namespace
