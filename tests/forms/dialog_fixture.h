// The four windows started with the default settings file, and the helpers the dialog
// tests share: an image held by the main window, clicks on boxes and buttons.
#pragma once

#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/optiondialog.h"
#include "imaging/images/image_store.h"
#include "support/app_fixture.h"
#include "support/images.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_optiondialog.h"

#include <QAbstractButton>
#include <QImage>
#include <QTest>
#include <functional>

namespace testing_support {

class DialogTest : public StartedAppFixture {
protected:
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join('\n').toStdString();
    }

    static Ui::TOptionDialog* od() { return OptionDialog->ui.get(); }
    static Ui::TFSizeDialog* fs() { return FSizeDialog->ui.get(); }
    static Ui::TfrmMain* mw() { return frmMain->ui.get(); }

    // The main window holds an image, as after a copy.
    void holdImage()
    {
        QImage page(16, 16, QImage::Format_RGB32);
        page.fill(Qt::white);
        HoldCopy(page);
    }

    // Shows a dialog modally as its opener does; the script runs while it is shown.
    int showModal(QDialog* dialog, std::function<void()> script)
    {
        prompter->modalScripts.push_back([script](QDialog*) { script(); });
        return ui::prompter().showModal(dialog);
    }
    // A script for the next modal dialog (shown from within a running one).
    void nextModal(std::function<void()> script)
    {
        prompter->modalScripts.push_back([script](QDialog*) { script(); });
    }

    // A mouse click as the user makes it: press and release over the box's indicator or
    // the button's middle.
    static void click(QAbstractButton* b, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = qobject_cast<QPushButton*>(b) ? b->rect().center() : QPoint(6, b->height() / 2);
        QTest::mouseClick(b, button, {}, at);
    }
};

}  // namespace testing_support
