// The image info file on any bytes, read by the real load handler: a small saved image is
// opened through the main window's load button with the input as its info file. Whatever
// the file holds, the read area that results is a usable page (finite, positive, within
// the largest sane page, each side holding the image's pixels at the finest scan) and the
// image window stays within the screen, in width and in height.
#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "forms/printimage.h"
#include "fuzz_window.h"
#include "imaging/imgkit.h"
#include "logic/info_file.h"
#include "ui_frmmain.h"

#include <QImage>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

fuzzing::Window* window = nullptr;

bool Usable(float inches) { return std::isfinite(inches) && inches > 0 && inches <= 100; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    window = new fuzzing::Window;
    app::CreateLastingWindows();
    frmMain->Timer1->stop();
    QImage page(20, 40, QImage::Format_RGB888);
    page.fill(Qt::white);
    if (!page.save(window->path(QStringLiteral("page.BMP")), "BMP")) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    window->write(QStringLiteral("page.cpi"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    window->prompter->messages.clear();
    window->prompter->fileAnswers.push_back({true, window->path(QStringLiteral("page.BMP")), 1});
    try {
        frmMain->BitBtn6Click(frmMain->ui->BitBtn6);
    } catch (const std::exception&) {
        std::abort();  // a load stops part-way only for a fault of the program
    }
    if (!Usable(frmMain->ReadWidthInch) || !Usable(frmMain->ReadHeightInch)) std::abort();
    if (frmMain->ReadWidthInch * image_info::kFinestDpi + 1 < 20 || frmMain->ReadHeightInch * image_info::kFinestDpi + 1 < 40)
        std::abort();
    const QRect screen = PrintImage->screen()->availableGeometry();
    if (PrintImage->width() > screen.width() || PrintImage->height() > screen.height()) std::abort();
    PrintImage->close();
    return 0;
}
