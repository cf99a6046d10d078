// Reading and writing the settings file: the main window's fields and the controls of
// the main window and the size and zoom dialog that keep the free values.
#include "forms/main_window/frmmain.h"

#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "logic/convert.h"
#include "logic/cp932.h"
#include "logic/settings_codec.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/prompter.h"
#include "platform/regular_file.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// ReadSettings takes exactly 1 as on and any other number as off, so these two texts survive a
// round trip.
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The file read at start: the start directory's, where the settings of the last run were
// written, else the one beside the program (as installed).
QString settingsFileToRead()
{
    const QString name = QString::fromUtf8(app::kSettingsFileName);
    const QString inStartDir = QDir::currentPath() + QLatin1Char('/') + name;
    // The start directory's file wins whenever it exists, even if its content later proves
    // unreadable; the copy beside the program is then not tried.
    if (QFile::exists(inStartDir)) return inStartDir;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

}  // namespace

// Fields are known only by their position, so the case numbers here must match the order of the
// array in WriteSettings. Values are applied one by one as they are read, with no rollback: if
// field 8 is no number, fields 1 to 7 stay applied and 8 to 24 keep what they had before.
void TfrmMain::ReadSettings()
{
    auto* d = FSizeDialog->ui.get();
    try {
        QByteArray bytes;
        // A file that cannot be read takes the same way out as a bad number: the catch at the end,
        // with its one message.
        if (!platform::ReadRegularFile(settingsFileToRead(), app::kSettingsReadLimit, bytes))
            throw app::ConvertError(QString());
        const std::vector<QByteArray> fields = app::SplitSettingsFields(bytes);
        // Counts from 1, being raised before the switch. A file with fewer fields leaves the later
        // settings untouched, and fields past 24 match no case and are ignored.
        int n = 0;
        for (const QByteArray& raw : fields) {
            ++n;
            const QString text = app::FromCp932(raw);
            // The conversions run only in a case that calls them, so the free texts (19, 20, 22,
            // 23) may be empty or no number without ending the read.
            const auto num = [&] { return app::StrToInt(text); };
            const auto real = [&] { return app::StrToFloat(text); };
            switch (n) {
            case 1: NoLogo = num() == 1; break;
            // Only a 1 acts here; a 0 leaves the member at the value it had before the read.
            // Fields 3 and 13 treat their members the same way.
            case 2: if (num() == 1) ShowOnScan = true; break;
            case 3:
                if (num() == 1) {
                    FreeAspectView = true;
                    ui->Label21->setText(QStringLiteral("縦横比を保持しない"));
                } else {
                    ui->Label21->setText(QStringLiteral("縦横比を保持する"));
                }
                break;
            case 4: BW_Dpi = num(); ui->BW_Label->setText(app::IntToStr(BW_Dpi)); break;
            case 5: Color_Dpi = num(); ui->Color_Label->setText(app::IntToStr(Color_Dpi)); break;
            case 6: Harf_Dpi = num(); ui->Harf_Label->setText(app::IntToStr(Harf_Dpi)); break;
            case 7: ZoomMode = num(); break;
            case 8: ZoomVPct = real(); break;
            case 9: ZoomHPct = real(); break;
            case 10: FreeHeightCm = real(); break;
            case 11: FreeWidthCm = real(); break;
            case 12:
                ColorQualityHigh = num() == 1;
                ui->Label19->setText(ColorQualityHigh ? QStringLiteral("高品位") : QStringLiteral("ドラフト"));
                break;
            case 13: if (num() == 1) ZoomAspectFixed = true; break;
            case 14: SpareFlag = num() == 1; break;
            case 15: ReadSizeMode = num(); break;
            case 16: ShortMode = num(); break;
            // Stored the other way round from CheckBox1: WriteSettings puts 0 when that box is
            // ticked and 1 when it is not, so a 0 needs no change here.
            case 17:
                MarginAware = num() == 1;
                SetMarginLabel(MarginAware);
                break;
            case 18:
                if (num() == 1) {
                    ui::setChecked(ui->CheckBox1, false);
                    ui::setChecked(ui->CheckBox2, true);
                }
                break;
            case 19: ui::setText(d->Edit9, text); break;
            case 20: ui::setText(d->Edit10, text); break;
            case 21:
                // A 0, written when RadioButton3 is chosen, touches no button and so relies on the
                // dialog's initial choice.
                if (const int v = num(); v == 1)
                    ui::setChecked(d->RadioButton4, true);
                else if (v == 2)
                    ui::setChecked(d->RadioButton2, true);
                break;
            case 22: ui::setText(d->Edit1, text); break;
            case 23: ui::setText(d->Edit2, text); break;
            case 24: if (num() == 1) ui::setChecked(d->RadioButton1, true); break;
            }
        }
    } catch (const std::exception&) {
        // Reached for a number that fails to convert as well as for a missing file; the program
        // carries on with whatever was set by then.
        ui::prompter().message(QStringLiteral("初期化ファイルが開けませんでした。"),
                               ui::applicationTitle(), ui::Icon::None);
    }
}

// Gathers the members and the controls' present state into one list and writes it in a single
// call. Without a SettingsLock object the write goes ahead; only a lock that exists but is not
// held stops it, silently.
void TfrmMain::WriteSettings()
{
    // Another program started first in this folder: its settings are the ones kept.
    if (SettingsLock && !SettingsLock->held()) return;
    auto* d = FSizeDialog->ui.get();
    // A new setting belongs at the end, with a new case in ReadSettings and a larger
    // kSettingsFields; inserted in the middle, it would shift every later field of existing files.
    // Too few entries still compile and leave the last fields empty.
    const std::array<QString, app::kSettingsFields> fields{
        flag(NoLogo),
        flag(ShowOnScan),
        flag(FreeAspectView),
        app::IntToStr(BW_Dpi),
        app::IntToStr(Color_Dpi),
        app::IntToStr(Harf_Dpi),
        app::IntToStr(ZoomMode),
        app::SettingsReal(ZoomVPct),
        app::SettingsReal(ZoomHPct),
        app::SettingsReal(FreeHeightCm),
        app::SettingsReal(FreeWidthCm),
        flag(ColorQualityHigh),
        flag(ZoomAspectFixed),
        flag(SpareFlag),
        app::IntToStr(ReadSizeMode),
        app::IntToStr(ShortMode),
        flag(MarginAware),
        ui->CheckBox1->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
        app::SettingsText(d->Edit9->text()),
        app::SettingsText(d->Edit10->text()),
        d->RadioButton2->isChecked() ? QStringLiteral("2")
            : d->RadioButton3->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
        app::SettingsText(d->Edit1->text()),
        app::SettingsText(d->Edit2->text()),
        d->CheckBox3->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
    };
    // Goes to StartDir, while the next start looks first in its current directory, so the settings
    // come back when the program is started from the same folder. A failure is only reported; the
    // caller gets no result.
    if (!platform::WriteFileAtomically(StartDir + QLatin1Char('/') + QString::fromUtf8(app::kSettingsFileName),
                                       app::ComposeSettings(fields)))
        ui::prompter().message(QStringLiteral("初期化ファイルが作れませんでした。"),
                               ui::applicationTitle(), ui::Icon::None);
}
