// The scan dialog of ImgKitScan, in place of a scanner driver's own: a preview of the whole
// bed, a rectangle dragged on it, the mode and the resolution.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <QDialog>
#include <QImage>
#include <QRectF>

class QComboBox;
class QLabel;

namespace imaging {

// The preview with the chosen area; the area is kept in inches from the bed's top-left.
class ScanAreaView : public QWidget {
    Q_OBJECT
public:
    explicit ScanAreaView(QWidget* parent);
    void setPreview(const QImage& image, const QRectF& bedInches);
    QRectF selection() const { return selection_; }
    void setSelection(const QRectF& inches);
    QRectF bed() const { return bed_; }

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    QSize sizeHint() const override { return {300, 420}; }

private:
    QRectF imageRect() const;           // where the bed is drawn, in widget pixels
    QPointF toInches(const QPointF& p) const;
    QImage preview_;
    QRectF bed_{0, 0, 8.5, 11.7};
    QRectF selection_;
    QPointF anchor_;
    bool dragging_ = false;
};

class ScanDialog : public QDialog {
    Q_OBJECT
public:
    // mode: 0 black and white, 1 grey, 2 colour.
    ScanDialog(QWidget* parent, const sane::DeviceInfo& device, int mode, int dpi);

    // Scans the whole bed at a low resolution, waiting in the progress window. The status
    // of the preview scan: Good when it arrived.
    sane::Status runPreview();

    QRectF selectionInches() const;
    void setSelectionInches(const QRectF& inches);
    int mode() const;
    void setMode(int mode);
    int dpi() const;
    void setDpi(int dpi);
    QRectF bedInches() const;
    QImage previewImage() const { return preview_; }

private:
    void updateSize();
    sane::DeviceInfo device_;
    ScanAreaView* view_;
    QComboBox* modeBox_;
    QComboBox* dpiBox_;
    QLabel* sizeLabel_;
    QImage preview_;
};

}  // namespace imaging
