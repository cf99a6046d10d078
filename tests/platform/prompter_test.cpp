// The program's real save dialog: a name typed without an extension gets the extension of
// the type chosen in the dialog.
#include "platform/prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Saves through the real dialog: picks the type `typeRow` as a user does (the keyboard on
// the type list; 0 keeps the one preselected) and types `name`.
ui::FileDialogAnswer SaveAs(const ui::FileDialogRequest& request, int typeRow, const QString& name)
{
    auto prompter = ui::makeWidgetPrompter();
    QTimer drive;
    drive.setInterval(20);
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        drive.stop();
        auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !edit) {
            dlg->reject();
            return;
        }
        for (int i = types->currentIndex(); i < typeRow; ++i) QTest::keyClick(types, Qt::Key_Down);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    drive.start();
    return prompter->saveFile(nullptr, request);
}

TEST(SaveDialog, ANameWithoutExtensionGetsTheChosenTypes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        int preselected, chosen;
        const char* typed;
        const char* saved;
    } cases[] = {
        {1, 0, "doc", "doc.BMP"},
        {1, 2, "doc", "doc.JPG"},
        {1, 3, "doc", "doc.PDF"},
        {3, 0, "doc", "doc.PDF"},     // the type kept from the last save
        {1, 3, "doc.pdf", "doc.pdf"},  // an extension of its own stays
    };
    for (const auto& c : cases) {
        const ui::FileDialogRequest request{QString(), QStringLiteral("BMP|*.BMP|JPG|*.JPG|PDF|*.PDF"), c.preselected,
                                            QStringLiteral("BMP"), QString(), dir.path()};
        const ui::FileDialogAnswer a = SaveAs(request, c.chosen - 1, QString::fromUtf8(c.typed));
        ASSERT_TRUE(a.accepted) << c.typed;
        EXPECT_EQ(a.fileName.toStdString(), dir.filePath(QString::fromUtf8(c.saved)).toStdString()) << c.chosen;
        EXPECT_EQ(a.filterIndex, c.chosen ? c.chosen : c.preselected) << c.typed;
    }
}

}  // namespace
