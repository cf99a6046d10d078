// The compact window, and the main window's way into it.
#include "forms/shortform.h"

#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/optiondialog.h"
#include "forms/printimage.h"
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_optiondialog.h"
#include "ui_shortform.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

TShortForm* ShortForm = nullptr;

namespace {

// The read sizes as the compact window steps through them: its own short labels, and
// the next mode for ▲ and ▼.
struct CompactReadSize {
    int32_t mode;
    const char* label;
    int32_t up;
    int32_t down;
};
constexpr CompactReadSize kReadSizes[] = {
    {app::kReadPostcard, "葉書", app::kReadB5, app::kReadFree},
    {app::kReadB5, "Ｂ５", app::kReadA4, app::kReadPostcard},
    {app::kReadA4, "Ａ４", app::kReadFree, app::kReadB5},
    {app::kReadFree, "自由", app::kReadPostcard, app::kReadA4},
};

// The zooms: ▲ steps to the next lower mode and ▼ to the next higher one, wrapping
// around; the steps follow the numbering, not the size of the percentages.
constexpr const char* kZoomLabels[] = {"210%", "180%", "115%", "100%", "87%", "48%", "55%", "自cm"};

const CompactReadSize* FindCompactReadSize(int32_t mode)
{
    for (const auto& r : kReadSizes)
        if (r.mode == mode) return &r;
    return nullptr;
}

bool IsZoomMode(int32_t mode) { return mode >= app::kZoomPostcardToA4 && mode <= app::kZoomFree; }

QString ZoomLabel(int32_t mode) { return QString::fromUtf8(kZoomLabels[mode - 1]); }

// A glyph strip of four images side by side: up, disabled, down and held down.
struct Glyphs {
    QIcon normal;
    QIcon down;
};

// One image of the strip drawn from the SVG at the given pixel ratio, so that it is
// sharp on a screen of twice the density too.
QPixmap StripPart(QSvgRenderer& svg, int index, QSize one, qreal ratio)
{
    QPixmap part((QSizeF(one) * ratio).toSize());
    part.setDevicePixelRatio(ratio);
    part.fill(Qt::transparent);
    svg.setViewBox(QRectF(index * one.width(), 0, one.width(), one.height()));
    QPainter painter(&part);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(one)));
    return part;
}

Glyphs GlyphStrip(const QString& path, QSize one)
{
    QSvgRenderer svg(path);
    QList<qreal> ratios{1.0, 2.0};
    if (!ratios.contains(qApp->devicePixelRatio())) ratios << qApp->devicePixelRatio();
    Glyphs g;
    for (const qreal ratio : ratios) {
        const auto part = [&](int i) { return StripPart(svg, i, one, ratio); };
        for (QIcon* icon : {&g.normal, &g.down}) {
            const QPixmap face = part(icon == &g.normal ? 0 : 2);
            icon->addPixmap(face, QIcon::Normal, QIcon::Off);
            icon->addPixmap(face, QIcon::Active, QIcon::Off);
            icon->addPixmap(part(1), QIcon::Disabled, QIcon::Off);
            icon->addPixmap(part(3), QIcon::Normal, QIcon::On);
            icon->addPixmap(part(3), QIcon::Active, QIcon::On);
        }
    }
    return g;
}

// The button shows its down image while it is pressed.
void SetGlyphStrip(QToolButton* button, const QString& path, QSize one)
{
    const Glyphs g = GlyphStrip(path, one);
    button->setIcon(g.normal);
    QObject::connect(button, &QToolButton::pressed, button, [button, icon = g.down] { button->setIcon(icon); });
    QObject::connect(button, &QToolButton::released, button, [button, icon = g.normal] { button->setIcon(icon); });
}

// An image is held while the main window's re-display button is enabled.
bool ImageHeld() { return frmMain->ui->BitBtn8->isEnabled() && frmMain->WorkImage != 0; }

}  // namespace

// ---------------------------------------------------------------------------------------

TShortForm::TShortForm(QWidget* parent) : QDialog(parent), ui(new Ui::TShortForm)
{
    ui->setupUi(this);
    // A fixed single border and a caption bar with no buttons.
    ui::setUpWindow(this, {.border = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::MSWindowsFixedSizeDialogHint,
                           .fixedSize = {321, 138}});
    ui::centreOnScreen(this);

    const QSize copyGlyph(50, 55);
    const QSize narrowGlyph(25, 55);
    SetGlyphStrip(ui->SPMono, QStringLiteral(":/glyphs/short_mono.svg"), copyGlyph);
    SetGlyphStrip(ui->SPGly, QStringLiteral(":/glyphs/short_grey.svg"), copyGlyph);
    SetGlyphStrip(ui->SPColor, QStringLiteral(":/glyphs/short_colour.svg"), copyGlyph);
    SetGlyphStrip(ui->SPManual, QStringLiteral(":/glyphs/short_manual.svg"), copyGlyph);
    SetGlyphStrip(ui->SpeedButton2, QStringLiteral(":/glyphs/short_reprint.svg"), narrowGlyph);
    SetGlyphStrip(ui->SpeedButton3, QStringLiteral(":/glyphs/short_end.svg"), narrowGlyph);

    using ui::bindClick;
    bindClick(ui->SPMono, this, &TShortForm::SPMonoClick);
    bindClick(ui->SPGly, this, &TShortForm::SPGlyClick);
    bindClick(ui->SPColor, this, &TShortForm::SPColorClick);
    bindClick(ui->SPManual, this, &TShortForm::SPManualClick);
    bindClick(ui->SpeedButton1, this, &TShortForm::SpeedButton1Click);
    bindClick(ui->SpeedButton2, this, &TShortForm::SpeedButton2Click);
    bindClick(ui->SpeedButton3, this, &TShortForm::SpeedButton3Click);
    bindClick(ui->SpeedButton4, this, &TShortForm::SpeedButton4Click);
    bindClick(ui->SpeedButton5, this, &TShortForm::SpeedButton5Click);
    bindClick(ui->SpeedButton6, this, &TShortForm::SpeedButton6Click);
    bindClick(ui->SpeedButton7, this, &TShortForm::SpeedButton7Click);
    bindClick(ui->SpeedButton8, this, &TShortForm::SpeedButton8Click);
    bindClick(ui->SpeedButton9, this, &TShortForm::SpeedButton9Click);
    bindClick(ui->SpeedButton10, this, &TShortForm::SpeedButton10Click);
    bindClick(ui->SpeedButton11, this, &TShortForm::SpeedButton11Click);
    bindClick(ui->SpeedButton12, this, &TShortForm::SpeedButton12Click);

    // The step buttons' captions are arrows only: their names say what they step.
    ui::setUpKeyboardAndNames(this, {{ui->SpeedButton6, QStringLiteral("読込みサイズを一つ上へ")},
                                     {ui->SpeedButton7, QStringLiteral("読込みサイズを一つ下へ")},
                                     {ui->SpeedButton8, QStringLiteral("印刷時倍率を一つ上へ")},
                                     {ui->SpeedButton9, QStringLiteral("印刷時倍率を一つ下へ")}});
    FormCreate(this);
}

TShortForm::~TShortForm() = default;

void TShortForm::FormCreate(QObject*) { RefreshLabels(); }

void TShortForm::RefreshLabels()
{
    if (const CompactReadSize* r = FindCompactReadSize(frmMain->ReadSizeMode))
        ui->SizeLabel->setText(QString::fromUtf8(r->label));
    if (IsZoomMode(frmMain->ZoomMode)) ui->ExchengeLabel->setText(ZoomLabel(frmMain->ZoomMode));
    ui->Label4->setText(frmMain->MarginAware ? QStringLiteral("考慮") : QStringLiteral("無視"));
    ShowMarginChoice();
}

// The printer-margin choice applies only to the same-size print.
void TShortForm::ShowMarginChoice()
{
    const bool sameSize = frmMain->ZoomMode == app::kZoomSameSize;
    ui->Label2->setEnabled(sameSize);
    ui->SpeedButton10->setVisible(sameSize);
    ui->Label4->setVisible(sameSize);
}

void TShortForm::ShowReadSizeInForce()
{
    if (const CompactReadSize* r = FindCompactReadSize(frmMain->ReadSizeMode))
        ui->SizeLabel->setText(QString::fromUtf8(r->label));
}

// Unlike the main window's derivation, this window takes the centimetre for the printer
// margin off the height for every read size, the free one included.
void TShortForm::RecomputePrintSize()
{
    const app::PrintSize p =
        app::CompactPrintSize(frmMain->ReadWidthInch, frmMain->ReadHeightInch, frmMain->ZoomVPct);
    frmMain->PrintWidth = p.width;
    frmMain->PrintHeight = p.height;
}

void TShortForm::StepReadSize(bool up)
{
    if (const CompactReadSize* r = FindCompactReadSize(frmMain->ReadSizeMode)) {
        const int32_t next = up ? r->up : r->down;
        ui->SizeLabel->setText(QString::fromUtf8(FindCompactReadSize(next)->label));
        frmMain->ReadSizeMode = next;
        if (const app::ReadSize* fixed = app::FindReadSize(next)) {
            frmMain->ReadWidthInch = fixed->widthInch;
            frmMain->ReadHeightInch = fixed->heightInch;
        } else {
            // The free read size: centimetres to inches in extended precision, kept as floats.
            const long double perCm = 1.0L / 2.54L;
            frmMain->ReadWidthInch = static_cast<float>(frmMain->FreeWidthCm * perCm);
            frmMain->ReadHeightInch = static_cast<float>(frmMain->FreeHeightCm * perCm);
        }
    }
    RecomputePrintSize();
}

void TShortForm::StepZoom(bool up)
{
    auto* m = frmMain->ui.get();
    frmMain->ShowFreeZoomSwitches(false);
    if (IsZoomMode(frmMain->ZoomMode)) {
        int32_t next = frmMain->ZoomMode + (up ? -1 : 1);
        if (next < app::kZoomPostcardToA4) next = app::kZoomFree;
        if (next > app::kZoomFree) next = app::kZoomPostcardToA4;
        ui->ExchengeLabel->setText(ZoomLabel(next));
        frmMain->ZoomMode = next;
        if (next != app::kZoomFree) {
            frmMain->ZoomVPct = app::FindZoom(next)->percent;
        } else {
            frmMain->ShowFreeZoomSwitches(true);
            // Ticking the box runs its handler, which chooses the centimetre form.
            ui::setChecked(m->CheckBox2, true);
            // A text that is no number stops the step here, with ZoomVPct set only when
            // its own edit was read.
            frmMain->ZoomVPct = app::StrToFloat(FSizeDialog->ui->Edit1->text());
            frmMain->ZoomHPct = app::StrToFloat(FSizeDialog->ui->Edit2->text());
        }
    }
    RecomputePrintSize();
    ShowMarginChoice();
}

void TShortForm::SpeedButton6Click(QObject*) { StepReadSize(true); }
void TShortForm::SpeedButton7Click(QObject*) { StepReadSize(false); }
void TShortForm::SpeedButton8Click(QObject*) { StepZoom(true); }
void TShortForm::SpeedButton9Click(QObject*) { StepZoom(false); }

void TShortForm::SpeedButton10Click(QObject*)
{
    frmMain->MarginAware = !frmMain->MarginAware;
    ui->Label4->setText(frmMain->MarginAware ? QStringLiteral("考慮") : QStringLiteral("無視"));
}

void TShortForm::SPMonoClick(QObject*) { frmMain->CopyStartClick(this); }
// The button's tag tells the copy handler the kind: 0 reduced colour, 1 colour.
void TShortForm::SPGlyClick(QObject* Sender) { frmMain->BitBtn2Click(Sender); }
void TShortForm::SPColorClick(QObject* Sender) { frmMain->BitBtn2Click(Sender); }

void TShortForm::SPManualClick(QObject*)
{
    // A completed manual copy makes the read size free.
    frmMain->BitBtn4Click(this);
    ShowReadSizeInForce();
}

// Printing and saving need an image; right after entering compact mode there is none,
// and the released handles must not be touched.
void TShortForm::SpeedButton2Click(QObject*)
{
    if (ImageHeld()) frmMain->BitBtn1Click(this);
}

void TShortForm::SpeedButton12Click(QObject*)
{
    if (ImageHeld()) frmMain->BitBtn5Click(this);
}

void TShortForm::SpeedButton11Click(QObject*)
{
    frmMain->BitBtn6Click(this);
    ShowReadSizeInForce();
}

void TShortForm::SpeedButton4Click(QObject*)
{
    ui::prompter().showModal(OptionDialog);
    RefreshLabels();
}

void TShortForm::SpeedButton5Click(QObject*) { frmMain->Button2Click(this); }

void TShortForm::SpeedButton3Click(QObject*)
{
    // ShortMode stays 1, so the next start opens the compact window again.
    hide();
    frmMain->EndButtonClick(this);
}

void TShortForm::SpeedButton1Click(QObject*)
{
    auto* m = frmMain->ui.get();
    m->Paper_Label->setText(ui->SizeLabel->text());
    m->ZoomPress_Label->setText(ui->ExchengeLabel->text());
    frmMain->ShortMode = app::kShortModeStandard;
    if (frmMain->ZoomMode == app::kZoomFree) {
        OptionDialog->CheckBox4Click(this);
        m->Label21->setText(OptionDialog->ui->Label19->text());
        frmMain->CheckBox2Click(this);
    } else {
        // A fixed zoom shows its full label, so that the main window states the zoom in force.
        if (const app::ZoomChoice* z = app::FindZoom(frmMain->ZoomMode))
            m->ZoomPress_Label->setText(QString::fromUtf8(z->label));
        m->Label21->setText(QStringLiteral("縦横比を保持する"));
    }
    frmMain->SetMarginLabel(frmMain->MarginAware);
    frmMain->ShowMarginChoice();
    // Ending the modal showing hides the compact window; N2Click then destroys it.
    done(ui::mrOk);
    frmMain->show();
}

// The window system's close command ends the program as the end button does, instead of
// leaving it running with no window.
void TShortForm::FormClose(QObject* Sender) { SpeedButton3Click(Sender); }

void TShortForm::closeEvent(QCloseEvent* event)
{
    if (!ui::runCommand(this, [this](QObject* s) { FormClose(s); })) {
        event->ignore();
        return;
    }
    event->accept();
}

void TShortForm::reject() {}
