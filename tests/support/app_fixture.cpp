/*
 * Gives each test a private start directory, a scripted prompter and, on request, the program's
 * windows. A settings file has to be written before start(), so that the windows are created over
 * it. TearDown undoes the steps in an order that keeps the directory and the prompter available
 * until the windows are gone. The free functions put the main window into a known state or build
 * settings lines for the tests.
 */
#include "support/app_fixture.h"

#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print/print_service.h"
#include "logic/cp932.h"
#include "ui_frmmain.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace testing_support {

void AppFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    auto p = std::make_unique<ScriptedPrompter>();
    // The installed prompter is owned by the ui layer; this plain pointer only lets tests script
    // it.
    prompter = p.get();
    oldPrompter_ = ui::setPrompter(std::move(p));
}

void AppFixture::TearDown()
{
    if (!prompter) return;  // skipped before it was set up
    // The pages handed to the printer are printed before the next test looks at its queue.
    imaging::printing::WaitForFollowUps(60000);
    // The windows go while the scripted prompter and the start directory are still in place.
    if (started_) app::DestroyLastingWindows();
    ui::setPrompter(std::move(oldPrompter_));
    prompter = nullptr;
    QDir::setCurrent(oldCwd_);
}

void AppFixture::writeSettings(const QByteArray& bytes)
{
    QFile f(dir_.filePath(QStringLiteral("ミラボ.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray AppFixture::writtenSettings() const
{
    QFile f(dir_.filePath(QStringLiteral("ミラボ.ini")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void AppFixture::start()
{
    app::CreateLastingWindows();
    started_ = true;
    // The start-up timer is not left to fire on its own inside other tests.
    frmMain->Timer1->stop();
}

void StartedAppFixture::SetUp()
{
    AppFixture::SetUp();
    writeSettings(DefaultSettingsBytes());
    start();
}

std::vector<QWidget*> ImageButtons()
{
    return {frmMain->ui->BitBtn1, frmMain->ui->BitBtn5, frmMain->ui->BitBtn8, frmMain->ui->EffectButton};
}

void HoldCopy(const QImage& scanned, bool mono, const QImage& processed)
{
    // The old images are released first, since the handles are overwritten below. Scan and work
    // image are stored separately even when their pixels are equal, so each can be freed on its
    // own.
    ImgKitMemFree(frmMain->ScanImage);
    ImgKitMemFree(frmMain->WorkImage);
    frmMain->ScanImage = imaging::Store(scanned);
    frmMain->WorkImage = imaging::Store(processed.isNull() ? scanned : processed);
    frmMain->MonoImage = mono;
    for (QWidget* w : ImageButtons()) w->setEnabled(true);
}

QByteArray SettingsBytes(const std::vector<std::pair<int, const char*>>& fields)
{
    QStringList f = QStringLiteral("1/0/0/300/72/144/4/100/100/28.7/21/1/0/1/3/0/1/0/21.00/18.50/0///0")
                        .split(QLatin1Char('/'));
    // Field numbers run from 1 to 24, and empty fields count: {4, "600"} replaces the 300 at index
    // 3.
    for (const auto& [n, v] : fields) f[n - 1] = QString::fromUtf8(v);
    return app::ToCp932(f.join(QLatin1Char('/')) + QStringLiteral("/  <-ここの値は変更しないで下さい."));
}

QByteArray DefaultSettingsBytes() { return SettingsBytes({}); }

}  // namespace testing_support
