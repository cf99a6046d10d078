// The program's real dialogs (the widget prompter), driven as a user would: the standard
// file dialog and the questions in Qt's Japanese, and the save dialog's extension
// following the filter chosen in it.
#include "forms/main_window/frmmain.h"
#include "forms/okbottomdlg.h"
#include "imaging/images/image_store.h"
#include "platform/prompter.h"
#include "support/app_fixture.h"
#include "ui_frmmain.h"
#include "ui_okbottomdlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

namespace {

// Runs `step` on each modal window as it comes up while `action` runs, until `action`
// returns; a window `step` leaves open is closed.
void WhileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& step)
{
    QTimer poll;
    QWidget* handled = nullptr;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == handled) return;
        handled = m;
        step(m);
        if (m->isVisible())
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
    });
    poll.start(10);
    action();
}

}  // namespace

class RealDialogs : public testing_support::StartedAppFixture {
protected:
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        real_ = ui::setPrompter(ui::makeWidgetPrompter());
    }
    void TearDown() override
    {
        ui::setPrompter(std::move(real_));
        StartedAppFixture::TearDown();
    }

private:
    std::unique_ptr<ui::Prompter> real_;  // the fixture's script while the real one is in
};

TEST_F(RealDialogs, QtsOwnTextsAreJapanese)
{
    QString title, cancel, fileNameLabel;
    WhileModal([] { ui::prompter().saveFile(frmMain, frmMain->SaveDialog1); },
               [&](QWidget* m) {
                   title = m->windowTitle();
                   if (auto* l = m->findChild<QWidget*>(QStringLiteral("fileNameLabel")))
                       fileNameLabel = l->property("text").toString();
               });
    EXPECT_EQ(title, "名前を付けて保存");
    EXPECT_EQ(fileNameLabel, "ファイル名(&N):");

    WhileModal([] { ui::prompter().askOkCancel(QStringLiteral("現在のｲﾒｰｼﾞを破棄しますか?"), ui::applicationTitle(), ui::Icon::Question); },
               [&](QWidget* m) {
                   if (auto* box = qobject_cast<QMessageBox*>(m)) cancel = box->button(QMessageBox::Cancel)->text();
               });
    EXPECT_EQ(cancel, "キャンセル");
}

// "photo" typed with the JPG filter chosen in the dialog: photo.JPG with photo.cpi, not
// photo.BMP.JPG with photo.BMP.cpi.
TEST_F(RealDialogs, ABareNameSavedWithTheJpgFilterGetsTheJpgExtension)
{
    QImage page(40, 30, QImage::Format_RGB888);
    page.fill(Qt::darkCyan);
    testing_support::HoldCopy(page);
    frmMain->SaveDialog1.directory = startDir();

    WhileModal([] { frmMain->BitBtn5Click(frmMain->ui->BitBtn5); },
               [&](QWidget* m) {
                   if (auto* quality = qobject_cast<TOKBottomDlg*>(m)) {
                       quality->ui->OKBtn->click();
                       return;
                   }
                   auto* dialog = qobject_cast<QFileDialog*>(m);
                   ASSERT_NE(dialog, nullptr);
                   auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                   auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                   ASSERT_TRUE(types && name);
                   // The user picks the second filter, then types the bare name.
                   const int jpg = types->findText(QStringLiteral("JPG (*.JPG)"));
                   ASSERT_GE(jpg, 0);
                   types->setCurrentIndex(jpg);
                   emit types->activated(jpg);
                   emit types->textActivated(types->itemText(jpg));
                   name->setText(QStringLiteral("photo"));
                   QMetaObject::invokeMethod(dialog, "accept");  // its save button
               });
    QStringList files = QDir(startDir()).entryList(QDir::Files);
    files.removeAll(QStringLiteral("ミラボ.ini"));
    files.sort();
    EXPECT_EQ(files, QStringList({"photo.JPG", "photo.cpi"}));
}

// The open dialog's size, type and date columns say in Japanese what they hold, each
// wide enough for its entries, whatever the environment's locale (the suite runs without one).
TEST_F(RealDialogs, TheFileListsColumnsAreJapaneseAndShowTheirEntriesWhole)
{
    QImage page(400, 300, QImage::Format_RGB888);
    page.fill(Qt::darkCyan);
    ASSERT_TRUE(page.save(startDir() + QStringLiteral("/写真.BMP")));
    ASSERT_TRUE(page.copy(0, 0, 4, 4).save(startDir() + QStringLiteral("/小.BMP")));
    ui::FileDialogRequest request = frmMain->OpenDialog1;
    request.directory = startDir();
    QStringList texts;
    WhileModal([&] { ui::prompter().openFile(frmMain, request); },
               [&](QWidget* m) {
                   auto* view = m->findChild<QTreeView*>(QStringLiteral("treeView"));
                   ASSERT_NE(view, nullptr);
                   QAbstractItemModel* model = view->model();
                   // The list is read in a thread of its own; the types come last.
                   ASSERT_TRUE(QTest::qWaitFor([&] {
                       return model->rowCount(view->rootIndex()) == 2 &&
                              !model->data(model->index(1, 2, view->rootIndex())).toString().isEmpty();
                   }));
                   QApplication::processEvents();
                   const QFontMetrics fm(view->font());
                   for (int row = 0; row < 2; ++row)
                       for (int column = 1; column <= 3; ++column) {
                           const QString text = model->data(model->index(row, column, view->rootIndex())).toString();
                           texts << text;
                           EXPECT_GE(view->columnWidth(column), fm.horizontalAdvance(text) + 6) << text.toStdString();
                       }
               });
    ASSERT_EQ(texts.size(), 6);
    const QRegularExpression size(QStringLiteral("^[0-9,]+ (バイト|KB)$"));
    const QRegularExpression date(QStringLiteral("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{1,2}:[0-9]{2}$"));
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(size.match(texts[row * 3]).hasMatch()) << texts[row * 3].toStdString();
        EXPECT_TRUE(texts[row * 3 + 1].endsWith(QStringLiteral("画像"))) << texts[row * 3 + 1].toStdString();
        EXPECT_TRUE(date.match(texts[row * 3 + 2]).hasMatch()) << texts[row * 3 + 2].toStdString();
    }
}

// Message boxes and the quality dialog carry the program's icon in their caption.
TEST_F(RealDialogs, MessageBoxesAndTheQualityDialogShowTheProgramsIcon)
{
    bool boxHasIcon = false;
    WhileModal([] { ui::prompter().message(QStringLiteral("テスト"), ui::applicationTitle(), ui::Icon::None); },
               [&](QWidget* m) { boxHasIcon = !m->windowIcon().isNull(); });
    EXPECT_TRUE(boxHasIcon);
    TOKBottomDlg quality;
    EXPECT_FALSE(quality.windowIcon().isNull());
}
