// The program's windows on the tests' devices: SANE's test scanner in a sandbox of its
// own and the private CUPS server's PDF queue (a test is skipped where either is missing,
// as outside scripts/test), started with low resolutions that keep the test scanner's
// pages quick and with the start-up's messages cleared.
#pragma once

#include "support/app_fixture.h"
#include "support/devices.h"

#include <QString>
#include <functional>

namespace testing_support {

class DeviceAppFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a print and reads back the size in centimetres of the image on the PDF queue's
    // page (the PDF of an earlier print removed first).
    bool printed(const std::function<void()>& action, double* widthCm, double* heightCm);

    SaneSandbox sandbox;
    QString pdfOut;  // the file the PDF queue writes each printed job to
};

}  // namespace testing_support
