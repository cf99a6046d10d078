// The options dialog: resolutions, colour quality, read size, zoom and the general
// options. Nothing reaches the copy state until "設　　　　定" applies the choices.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
namespace Ui { class TOptionDialog; }

class TOptionDialog : public QDialog {
    Q_OBJECT

public:
    explicit TOptionDialog(QWidget* parent = nullptr);
    ~TOptionDialog() override;

    std::unique_ptr<Ui::TOptionDialog> ui;

    void FormShow(QObject* Sender);
    void Button1Click(QObject* Sender);   // apply
    void Button2Click(QObject* Sender);   // cancel
    void FreeSizeButtonClick(QObject* Sender);  // opens the size and zoom dialog, panel by tag

    // Resolutions and colour quality: the summary follows the controls.
    void DPI1_EditChange(QObject* Sender);
    void DPI2_EditChange(QObject* Sender);
    void DPI3_EditChange(QObject* Sender);
    void Color_HightClick(QObject* Sender);
    void RadioButton3Click(QObject* Sender);

    // Click handlers: every change of a box's ticked state, by the user or from code.
    void ZoomCheckBox1Click(QObject* Sender);
    void ZoomCheckBox2Click(QObject* Sender);
    void ZoomCheckBox3Click(QObject* Sender);
    void PressCheckBox1Click(QObject* Sender);
    void PressCheckBox2Click(QObject* Sender);
    void PressCheckBox3Click(QObject* Sender);
    void NoZoomClick(QObject* Sender);
    void CheckBox4Click(QObject* Sender);   // also called by the compact window
    void EvenCheckBox1Click(QObject* Sender);
    void EvenCheckBox2Click(QObject* Sender);
    void EvenCheckBox3Click(QObject* Sender);

    // Press handlers: any mouse button over a box unticks the other boxes of its group.
    void ZoomCheckBox1MouseDown(QObject* Sender);
    void ZoomCheckBox2MouseDown(QObject* Sender);
    void ZoomCheckBox3MouseDown(QObject* Sender);
    void PressCheckBox1MouseDown(QObject* Sender);
    void PressCheckBox2MouseDown(QObject* Sender);
    void PressCheckBox3MouseDown(QObject* Sender);
    void NoZoomMouseDown(QObject* Sender);
    void CheckBox4MouseDown(QObject* Sender);
    void EvenCheckBox1MouseDown(QObject* Sender);
    void EvenCheckBox2MouseDown(QObject* Sender);
    void EvenCheckBox3MouseDown(QObject* Sender);

    // True when the read size the boxes and the free size fields give differs from the
    // one in use (only asked while an image is held).
    bool ReadSizeChanged() const;

    // The seven fixed-zoom boxes and their zoom modes, in the zoom group's order, which is
    // also their rank when the dialog is applied: the three enlargements, the three
    // reductions, the same size.
    struct FixedZoomBox {
        QCheckBox* box;
        int32_t mode;
    };
    std::array<FixedZoomBox, 7> FixedZoomBoxes() const;
    // The same seven with the same-size box before the reductions: the order in which
    // the size and zoom dialog unticks them, and the press of the 210 % box.
    std::array<QCheckBox*, 7> FixedZoomBoxesSameSizeFirst() const;

public slots:
    void reject() override;   // the close box gives the cancel result

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void bindHandlers();
    void FixedZoomClicked(QCheckBox* box);
    // The steps of the OK button, in their order.
    void ApplyResolutions();
    void ApplyReadSize();
    void ApplyZoom();
    void ApplyChoices();
    void CopyLabelsToMainWindow();
    // Unticks every box of `group` but `pressed`, in the group's order.
    void UntickOthers(QCheckBox* pressed, const std::vector<QCheckBox*>& group);
    void UntickOtherZooms(QCheckBox* pressed);
    void UntickOtherReadSizes(QCheckBox* pressed);
};

extern TOptionDialog* OptionDialog;
