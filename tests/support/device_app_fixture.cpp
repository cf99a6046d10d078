/*
 * Runs the program's windows against the test scanner and the PDF queue. The sandbox is set up
 * before the windows start, and a skip at that stage leaves the prompter null, which makes the
 * base TearDown return early.
 */
#include "support/device_app_fixture.h"

#include "forms/main_window/frmmain.h"
#include "imaging/scan/sane_scanner.h"
#include "support/pdf_images.h"

#include <QFile>

namespace testing_support {

void DeviceAppFixture::SetUp()
{
    QString reason;
    if (!sandbox.setUp(&reason)) GTEST_SKIP() << reason.toStdString();
    pdfOut = qEnvironmentVariable("MIRABO_TEST_PDF_OUT");
    if (pdfOut.isEmpty()) GTEST_SKIP() << "MIRABO_TEST_PDF_OUT is not set: run under scripts/test";
    AppFixture::SetUp();
    start();
    // Set after start(), which creates the main window.
    frmMain->BW_Dpi = 50;
    frmMain->Harf_Dpi = 40;
    frmMain->Color_Dpi = 30;
    prompter->messages.clear();
}

void DeviceAppFixture::TearDown()
{
    // What a test made the test backend do is not carried into the next test's scans.
    imaging::sane::SetOptionOverrides(
        {{"read-return-value", "Default"}, {"read-delay", "false"}, {"read-limit", "false"}});
    AppFixture::TearDown();
}

bool DeviceAppFixture::printed(const std::function<void()>& action, double* widthCm, double* heightCm)
{
    // Without this, the wait could end at once on an earlier print's PDF. On a timeout the sizes
    // are left unwritten.
    QFile::remove(pdfOut);
    action();
    int bands = 0;
    return WaitForPdf(pdfOut, 60000) && PdfImageSizeCm(pdfOut, widthCm, heightCm, &bands);
}

}  // namespace testing_support
