/*
 * Lets the user choose which part of the scanner bed to read, and in which mode and resolution.
 * The area view keeps bed and selection in inches and converts to widget pixels only for drawing
 * and mouse input, so resizing the window does not change the area. Drags and rectangles set by a
 * caller both pass through setSelection, which clips them and emits the signal that refreshes the
 * size label. A successful preview hands its image and bed size to the view, which then fits the
 * selection to that bed. The dialog only collects the choices; the getters return them.
 */
#include "imaging/dialogs/scan_dialog.h"

#include "imaging/scan/scan_job.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace imaging {

namespace {

// Coarse on purpose of speed and size: a bed of 8.5 x 11.7 inches gives about 425 x 585 pixels.
constexpr int kPreviewDpi = 50;
// Keep ascending: setDpi finds the place for another value by walking up the list.
const int kDpiChoices[] = {75, 100, 150, 200, 300, 400, 600};

}  // namespace

ScanAreaView::ScanAreaView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scanArea"));
    setMinimumSize(220, 300);
    setCursor(Qt::CrossCursor);
    selection_ = bed_;
}

void ScanAreaView::setPreview(const QImage& image, const QRectF& bedInches)
{
    preview_ = image;
    // An empty bed is ignored and the former one stays, because the conversions between inches and
    // pixels divide by its width and height.
    if (bedInches.width() > 0 && bedInches.height() > 0) bed_ = bedInches;
    setSelection(selection_.isEmpty() ? bed_ : selection_);
    update();
}

// Clips to the bed: on a bed 8.5 inches wide, a range from 7 to 10 becomes 7 to 8.5. A rectangle
// with nothing left on the bed selects the whole bed, so the selection is not left empty. The
// signal is sent even if the area is unchanged.
void ScanAreaView::setSelection(const QRectF& inches)
{
    QRectF r = inches.normalized().intersected(bed_);
    if (r.width() <= 0 || r.height() <= 0) r = bed_;
    selection_ = r;
    update();
    emit selectionChanged();
}

// The largest rectangle of the bed's proportions inside a margin of 4 pixels, centred across and
// aligned to the top. At 300 x 420 the area is 292 x 412; the scale is the smaller of 34.35 and
// 35.21, so the bed is drawn about 292 x 402.
QRectF ScanAreaView::imageRect() const
{
    const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double scale = std::min(area.width() / bed_.width(), area.height() / bed_.height());
    const QSizeF size(bed_.width() * scale, bed_.height() * scale);
    return QRectF(area.topLeft() + QPointF((area.width() - size.width()) / 2, 0), size);
}

// Clamped to the bed, so a drag that leaves the picture stops at its edge.
QPointF ScanAreaView::toInches(const QPointF& p) const
{
    const QRectF ir = imageRect();
    const double x = bed_.left() + (p.x() - ir.left()) / ir.width() * bed_.width();
    const double y = bed_.top() + (p.y() - ir.top()) / ir.height() * bed_.height();
    return {std::clamp(x, bed_.left(), bed_.right()), std::clamp(y, bed_.top(), bed_.bottom())};
}

void ScanAreaView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRectF ir = imageRect();
    if (preview_.isNull())
        p.fillRect(ir, Qt::white);
    else
        p.drawImage(ir, preview_);
    // The inverse of toInches, for a whole rectangle.
    const auto toWidget = [&](const QRectF& in) {
        return QRectF(ir.left() + (in.left() - bed_.left()) / bed_.width() * ir.width(),
                      ir.top() + (in.top() - bed_.top()) / bed_.height() * ir.height(),
                      in.width() / bed_.width() * ir.width(), in.height() / bed_.height() * ir.height());
    };
    const QRectF sel = toWidget(selection_);
    QPainterPath outside;
    outside.addRect(ir);
    QPainterPath inside;
    inside.addRect(sel);
    p.fillPath(outside.subtracted(inside), QColor(255, 255, 255, 150));  // what is left out pales
    p.setPen(QPen(QColor(0, 90, 220), 2, Qt::DashLine));
    p.drawRect(sel);
}

// Only notes where the drag starts; a plain click leaves the selection as it was.
void ScanAreaView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    anchor_ = toInches(e->position());
}

void ScanAreaView::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_) return;
    const QRectF r = QRectF(anchor_, toInches(e->position())).normalized();
    // Moves of 0.05 inch or less in either direction are ignored, so a shaky click does not
    // replace the area with a sliver.
    if (r.width() > 0.05 && r.height() > 0.05) setSelection(r);
}

void ScanAreaView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && dragging_) {
        // Takes the release point as the last move. It has to come before the flag is cleared,
        // since mouseMoveEvent does nothing without it.
        mouseMoveEvent(e);
        dragging_ = false;
    }
}

ScanDialog::ScanDialog(QWidget* parent, const sane::DeviceInfo& device, int mode, int dpi)
    : QDialog(parent), device_(device)
{
    setObjectName(QStringLiteral("ImgKitScanDialog"));
    setWindowTitle(QStringLiteral("読込み位置の設定"));
    auto* layout = new QHBoxLayout(this);
    view_ = new ScanAreaView(this);
    layout->addWidget(view_, 1);

    auto* side = new QVBoxLayout;
    auto* form = new QFormLayout;
    modeBox_ = new QComboBox(this);
    modeBox_->setObjectName(QStringLiteral("modeBox"));
    modeBox_->addItems({QStringLiteral("白黒"), QStringLiteral("グレー"), QStringLiteral("カラー")});
    dpiBox_ = new QComboBox(this);
    dpiBox_->setObjectName(QStringLiteral("dpiBox"));
    for (int v : kDpiChoices) dpiBox_->addItem(QStringLiteral("%1 dpi").arg(v), v);
    form->addRow(QStringLiteral("読取モード"), modeBox_);
    form->addRow(QStringLiteral("解像度"), dpiBox_);
    sizeLabel_ = new QLabel(this);
    form->addRow(QStringLiteral("範囲"), sizeLabel_);
    side->addLayout(form);
    auto* previewButton = new QPushButton(QStringLiteral("プレビュー"), this);
    previewButton->setAutoDefault(false);
    side->addWidget(previewButton);
    side->addWidget(new QLabel(QStringLiteral("プレビューの上をドラッグして\n読み込む範囲を選んでください。"), this));
    side->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    side->addWidget(buttons);
    layout->addLayout(side);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(previewButton, &QPushButton::clicked, this, [this] { runPreview(); });
    connect(view_, &ScanAreaView::selectionChanged, this, &ScanDialog::updateSize);
    setMode(mode);
    setDpi(dpi);
    // The view set its first selection without a signal, before the connection existed, so the
    // label needs this first call.
    updateSize();
}

// Reads in colour at the preview resolution whatever the boxes say. If the scan fails, the
// previous preview, bed and selection stay.
sane::Status ScanDialog::runPreview()
{
    sane::ScanRequest r;
    r.device = device_;
    r.mode = sane::Mode::Color;
    r.dpi = kPreviewDpi;
    r.wholeBed = true;
    const sane::ScanResult result =
        ScanWithProgress(this, r, QStringLiteral("プレビュー"), QStringLiteral("原稿台全体を読み込んでいます…"));
    if (result.status == sane::Status::Good) {
        preview_ = result.image;
        // When the result gives no bed size, the area actually scanned stands for the bed.
        view_->setPreview(preview_, result.bedInches.isEmpty() ? result.areaInches : result.bedInches);
    }
    return result.status;
}

QRectF ScanDialog::selectionInches() const { return view_->selection(); }
void ScanDialog::setSelectionInches(const QRectF& inches) { view_->setSelection(inches); }
// The mode is the row number, so the order of the items in modeBox_ must stay as it is.
int ScanDialog::mode() const { return modeBox_->currentIndex(); }
void ScanDialog::setMode(int mode) { modeBox_->setCurrentIndex(std::clamp(mode, 0, 2)); }
int ScanDialog::dpi() const { return dpiBox_->currentData().toInt(); }
QRectF ScanDialog::bedInches() const { return view_->bed(); }

// A resolution not in the list is inserted in order: 240 goes to row 4, between 200 and 300. Zero
// or a negative value leaves the current choice.
void ScanDialog::setDpi(int dpi)
{
    int index = dpiBox_->findData(dpi);
    if (index < 0 && dpi > 0) {
        int at = 0;
        while (at < dpiBox_->count() && dpiBox_->itemData(at).toInt() < dpi) ++at;
        dpiBox_->insertItem(at, QStringLiteral("%1 dpi").arg(dpi), dpi);
        index = at;
    }
    if (index >= 0) dpiBox_->setCurrentIndex(index);
}

void ScanDialog::updateSize()
{
    // Inches to centimetres: 8.5 x 11.7 shows as 21.6 × 29.7.
    const QRectF s = view_->selection();
    sizeLabel_->setText(QStringLiteral("%1 × %2 cm").arg(s.width() * 2.54, 0, 'f', 1).arg(s.height() * 2.54, 0, 'f', 1));
}

}  // namespace imaging
