// Every form's texts fit their controls in the fonts that stand in for the forms' own,
// at the scale the suite runs with (ctest runs it once more at QT_SCALE_FACTOR=2).
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/okbottomdlg.h"
#include "forms/optiondialog.h"
#include "forms/shortform.h"
#include "forms/version_dialog.h"
#include "imaging/dialogs/device_list_dialog.h"
#include "imaging/dialogs/progress_window.h"
#include "imaging/dialogs/scan_dialog.h"
#include "imaging/scan/sane_scanner.h"
#include "support/app_fixture.h"
#include "support/text_fit.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_optiondialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>

using testing_support::TextOverflows;

namespace {

// The window shown (its style sheets take effect when it is polished), then measured.
QStringList Overflows(QWidget* window)
{
    window->show();
    QApplication::processEvents();
    const QStringList out = TextOverflows(window);
    window->hide();
    return out;
}

}  // namespace

using FormText = testing_support::StartedAppFixture;

TEST_F(FormText, TheMainWindowFoldedAndUnfolded)
{
    frmMain->ui->EffectButton->setEnabled(true);
    EXPECT_EQ(Overflows(frmMain), QStringList());
    frmMain->EffectButtonClick(frmMain);
    EXPECT_EQ(Overflows(frmMain), QStringList());
    // The percentage check boxes of a free zoom, shown with their labels.
    frmMain->ui->CheckBox1->setVisible(true);
    frmMain->ui->CheckBox2->setVisible(true);
    frmMain->ui->Label1->setEnabled(true);
    frmMain->ui->Label25->setVisible(true);
    EXPECT_EQ(Overflows(frmMain), QStringList());
}

TEST_F(FormText, EveryPageOfTheOptionsDialog)
{
    auto* tabs = OptionDialog->ui->PageControl1;
    ASSERT_EQ(tabs->count(), 3);
    for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(page + 1);
        tabs->setCurrentIndex(page);
        EXPECT_EQ(Overflows(OptionDialog), QStringList());
    }
}

TEST_F(FormText, EveryPanelOfTheSizeDialog)
{
    auto* fs = FSizeDialog->ui.get();
    for (int tag = 0; tag < 3; ++tag) {
        SCOPED_TRACE(tag);
        fs->Panel1->setVisible(tag == 0);
        fs->Panel2->setVisible(tag == 1);
        fs->Panel3->setVisible(tag == 2);
        EXPECT_EQ(Overflows(FSizeDialog), QStringList());
    }
}

// The standard sizes' drop-down list is wider than its box when the names need it: no
// name is cut, so the two "ビデオケース" sizes are told apart.
TEST_F(FormText, TheStandardSizeListShowsWholeNames)
{
    QComboBox* list = FSizeDialog->ui->ComboBox1;
    ASSERT_GT(list->count(), 1);
    FSizeDialog->ui->Panel3->setVisible(true);
    FSizeDialog->show();
    list->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = list->view();
    EXPECT_GE(view->viewport()->width(), view->sizeHintForColumn(0));
    list->hidePopup();
    FSizeDialog->hide();
}

TEST_F(FormText, TheCompactWindowAndTheSmallerWindows)
{
    {
        TShortForm compact;
        EXPECT_EQ(Overflows(&compact), QStringList());
    }
    {
        TOKBottomDlg quality;
        EXPECT_EQ(Overflows(&quality), QStringList());
    }
    EXPECT_EQ(Overflows(ShowVersionDialog()), QStringList());
    ReleaseVersionDialogs();
    {
        imaging::ProgressWindow progress(nullptr, QStringLiteral("保存イメージの読み込み"),
                                         QStringLiteral("しばらくお待ちください"), true);
        EXPECT_EQ(Overflows(&progress), QStringList());
    }
    {
        const imaging::sane::DeviceInfo device{QStringLiteral("test:0"), QStringLiteral("Noname"),
                                               QStringLiteral("frontend-tester"), QStringLiteral("virtual device")};
        imaging::ScanDialog scan(nullptr, device, 2, 150);
        EXPECT_EQ(Overflows(&scan), QStringList());
        imaging::DeviceListDialog list(nullptr, {device}, 0);
        EXPECT_EQ(Overflows(&list), QStringList());
    }
}
