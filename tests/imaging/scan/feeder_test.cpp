// The document feeder through SANE's test backend, whose feeder holds ten pages and then
// reports SANE_STATUS_NO_DOCS: the sources a device offers and the choice in the device
// dialog, a stack scanned page by page, the stop after a page, an empty feeder.
#include "imaging/dialogs/device_list_dialog.h"
#include "imaging/dialogs/progress_window.h"
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "support/devices.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sane/sane.h>

namespace {

using imaging::sane::Source;

TEST(FeederRules, SourceNamesOfDrivers)
{
    struct Case {
        const char* name;
        std::optional<Source> source;
    };
    const Case cases[] = {
        {"Flatbed", Source::Flatbed},
        {"FlatBed", Source::Flatbed},
        {"Document Table", Source::Flatbed},
        {"Normal", Source::Flatbed},
        {"Automatic Document Feeder", Source::Feeder},
        {"ADF", Source::Feeder},
        {"ADF Front", Source::Feeder},
        {"Automatic Document Feeder(left aligned)", Source::Feeder},
        {"ADF Duplex", Source::FeederDuplex},
        {"Duplex", Source::FeederDuplex},
        {"Automatic Document Feeder(left aligned,Duplex)", Source::FeederDuplex},
        {"adf duplex", Source::FeederDuplex},
        {"DUPLEX", Source::FeederDuplex},
        {"Automatic Document Feeder (duplex)", Source::FeederDuplex},
        {"  ADF   Duplex ", Source::FeederDuplex},
        {"ADF (Duplex)", Source::FeederDuplex},
        {"Two-sided", Source::FeederDuplex},
        {"ADF Back", std::nullopt},
        {"ADF Rear", std::nullopt},
        {"adf back", std::nullopt},
        {"", std::nullopt},
        {"Transparency Adapter", std::nullopt},
        {"Film", std::nullopt},
        {"Negative", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imaging::sane::ClassifySource(QString::fromUtf8(c.name)), c.source);
    }
    const QStringList offered{"Flatbed", "Transparency Adapter", "ADF Front", "ADF Back", "ADF Duplex"};
    EXPECT_EQ(imaging::sane::ChooseSourceName(offered, Source::Flatbed), QStringLiteral("Flatbed"));
    EXPECT_EQ(imaging::sane::ChooseSourceName(offered, Source::Feeder), QStringLiteral("ADF Front"));
    EXPECT_EQ(imaging::sane::ChooseSourceName(offered, Source::FeederDuplex), QStringLiteral("ADF Duplex"));
    EXPECT_EQ(imaging::sane::ChooseSourceName({"Flatbed"}, Source::Feeder), QString());
}

class FeederTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        if (!sandbox.setUp(&reason)) GTEST_SKIP() << reason.toStdString();
    }

    void TearDown() override
    {
        // The test backend keeps option values while the process runs.
        imaging::sane::SetOptionOverrides({{"read-return-value", "Default"}, {"read-delay", "false"},
                                           {"read-limit", "false"}});
        ScanOnePage();
        imaging::sane::SetOptionOverrides({});
        EXPECT_EQ(imaging::LiveCount(), liveBefore);
    }

    static imaging::sane::ScanRequest Request(Source source)
    {
        imaging::sane::ScanRequest r;
        r.mode = imaging::sane::Mode::Gray;
        r.dpi = 254;  // 10 pixels to the millimetre: 5 × 4 mm
        r.areaInches = QRectF(0, 0, 5 / 25.4, 4 / 25.4);
        r.source = source;
        return r;
    }

    static imaging::sane::Status ScanOnePage()
    {
        imaging::sane::ScanProgress progress;
        return imaging::sane::Scan(Request(Source::Flatbed), progress).status;
    }

    static void ChooseFeeder(const QString& device = QStringLiteral("test:0"))
    {
        imaging::ScannerConfig c = imaging::LoadScannerConfig();
        c.device.name = device;
        c.source = Source::Feeder;
        imaging::SaveScannerConfig(c);
    }

    static ScanParams Params()
    {
        ScanParams p{};
        p.Kind = 1;
        p.Right = float(5 / 25.4);
        p.Bottom = float(4 / 25.4);
        p.Dpi = 254;
        p.Status = -1;
        return p;
    }

    testing_support::SaneSandbox sandbox;
    int liveBefore = imaging::LiveCount();
};

TEST_F(FeederTest, SourcesOfTheDevices)
{
    EXPECT_EQ(imaging::sane::SourcesOf({QStringLiteral("test:0"), {}, {}, {}}),
              (std::vector<Source>{Source::Flatbed, Source::Feeder}));
    EXPECT_EQ(imaging::sane::SourcesOf({QStringLiteral("pnm:0"), {}, {}, {}}), (std::vector<Source>{Source::Flatbed}));
    // With the names the driver gives them; a device without a choice gives none.
    using Offered = imaging::sane::OfferedSource;
    EXPECT_EQ(imaging::sane::OfferedSourcesOf({QStringLiteral("test:0"), {}, {}, {}}),
              (std::vector<Offered>{{Source::Flatbed, QStringLiteral("Flatbed")},
                                    {Source::Feeder, QStringLiteral("Automatic Document Feeder")}}));
    EXPECT_EQ(imaging::sane::OfferedSourcesOf({QStringLiteral("pnm:0"), {}, {}, {}}),
              (std::vector<Offered>{{Source::Flatbed, {}}}));
}

// Ours first, the driver's name beside it; a long or odd name is shortened, a missing one
// leaves ours alone.
TEST(FeederRules, SourceLabelsShowTheDriversName)
{
    using imaging::DeviceListDialog;
    EXPECT_EQ(DeviceListDialog::SourceLabel({Source::FeederDuplex, QStringLiteral("ADF Duplex")}),
              QStringLiteral("自動給紙（両面）  [ADF Duplex]"));
    EXPECT_EQ(DeviceListDialog::SourceLabel({Source::Flatbed, {}}), QStringLiteral("フラットベッド"));
    EXPECT_EQ(DeviceListDialog::SourceLabel({Source::Feeder, QStringLiteral("  ADF\n\tFront ")}),
              QStringLiteral("自動給紙  [ADF Front]"));
    const QString label = DeviceListDialog::SourceLabel({Source::Feeder, QString(200, QChar(u'x'))});
    EXPECT_EQ(label, QStringLiteral("自動給紙  [") + QString(31, QChar(u'x')) + QStringLiteral("…]"));
}

// The dialog offers what the chosen device has, and the choice is remembered with it.
TEST_F(FeederTest, DeviceDialogOffersTheSourcesOfTheDevice)
{
    testing_support::PrompterScope prompter;
    std::vector<QStringList> offered;
    prompter.script().onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<imaging::DeviceListDialog*>(d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->setSelectedIndex(0);  // test:0
        QStringList labels;
        for (Source s : dialog->offeredSources()) labels << imaging::DeviceListDialog::SourceLabel(s);
        offered.push_back(labels);
        if (auto* box = dialog->findChild<QComboBox*>(QStringLiteral("sourceBox")); box && box->count() == 2)
            EXPECT_EQ(box->itemText(1), QStringLiteral("自動給紙  [Automatic Document Feeder]"));
        else
            ADD_FAILURE() << "the source box with two sources";
        dialog->setSelectedSource(Source::Feeder);
        return int(QDialog::Accepted);
    };
    ASSERT_EQ(ImgKitScanSelect(nullptr), 1);
    EXPECT_EQ(imaging::LoadScannerConfig().source, Source::Feeder);
    EXPECT_EQ(ImgKitScanSource(), 1);

    // Again: the feeder is the choice shown; a device without a feeder offers only the
    // flatbed, which becomes the choice.
    prompter.script().onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<imaging::DeviceListDialog*>(d);
        if (!dialog) return int(QDialog::Rejected);
        EXPECT_EQ(dialog->selectedSource(), Source::Feeder);
        int pnm = -1;
        for (int i = 0; i < dialog->count(); ++i) {
            dialog->setSelectedIndex(i);
            if (dialog->offeredSources().size() == 1) pnm = i;
        }
        EXPECT_GE(pnm, 0);
        dialog->setSelectedIndex(pnm);
        QStringList labels;
        for (Source s : dialog->offeredSources()) labels << imaging::DeviceListDialog::SourceLabel(s);
        offered.push_back(labels);
        return int(QDialog::Accepted);
    };
    ASSERT_EQ(ImgKitScanSelect(nullptr), 1);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], (QStringList{"フラットベッド", "自動給紙"}));
    EXPECT_EQ(offered[1], (QStringList{"フラットベッド"}));
    EXPECT_TRUE(imaging::LoadScannerConfig().device.name.startsWith(QStringLiteral("pnm:")));
    EXPECT_EQ(ImgKitScanSource(), 0);
}

// Ten pages, each whole and at the area asked for, then the feeder is empty; afterwards
// the device is back on the flatbed (the backend's feeder would be empty after ten).
TEST_F(FeederTest, TenPagesThenEmptyThenFlatbedAgain)
{
    imaging::sane::ScanProgress progress;
    std::vector<QSize> sizes;
    const auto r = imaging::sane::ScanFeeder(Request(Source::Feeder), progress, [&](imaging::sane::ScanResult&& page) {
        EXPECT_EQ(page.status, imaging::sane::Status::Good);
        sizes.push_back(page.image.size());
        return true;
    });
    EXPECT_EQ(r.status, imaging::sane::Status::NoDocs);
    EXPECT_EQ(r.pages, 10);
    EXPECT_EQ(sizes, std::vector<QSize>(10, QSize(50, 40)));
    for (int i = 0; i < 11; ++i) ASSERT_EQ(ScanOnePage(), imaging::sane::Status::Good) << i;
}

// A device that cannot feed gives the one page of its bed.
TEST_F(FeederTest, DeviceWithoutFeederGivesOnePage)
{
    imaging::sane::ScanRequest request = Request(Source::Feeder);
    request.device.name = QStringLiteral("test:0");
    imaging::sane::ScanProgress progress;
    int pages = 0;
    // The test backend with its source put back on the flatbed after ours.
    imaging::sane::SetOptionOverrides({{"source", "Flatbed"}});
    const auto r = imaging::sane::ScanFeeder(request, progress, [&](imaging::sane::ScanResult&&) {
        ++pages;
        return true;
    });
    EXPECT_EQ(r.status, imaging::sane::Status::NoDocs);
    EXPECT_EQ(pages, 1);
}

// Through the library: every page, then Status 7; one progress window with the page
// read and the pages copied.
TEST_F(FeederTest, StackThroughTheLibrary)
{
    ChooseFeeder();
    const ScanParams start = Params();
    ImgKitFeeder* feeder = ImgKitFeederStart(nullptr, &start);
    int pages = 0;
    for (;;) {
        ScanParams p = Params();
        const ImgHandle h = ImgKitFeederNext(feeder, &p);
        if (!h) {
            EXPECT_EQ(p.Status, SANE_STATUS_NO_DOCS);
            break;
        }
        EXPECT_EQ(p.Status, 0);
        ImageInfo info{};
        ASSERT_EQ(ImgKitImageInfo(h, &info), 1);
        EXPECT_EQ(info.Width, 50);
        EXPECT_EQ(info.Height, 40);
        EXPECT_EQ(info.ColorKind, 3);
        ImgKitMemFree(h);
        ImgKitFeederCopied(feeder, ++pages);
        if (pages > 20) break;
    }
    EXPECT_EQ(pages, 10);
    QString message;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* pw = qobject_cast<imaging::ProgressWindow*>(w)) {
            message = pw->message();
            EXPECT_EQ(pw->cancelButton()->text(), QStringLiteral("中止"));
        }
    EXPECT_EQ(message, QStringLiteral("11 枚目を読み込んでいます…\n10 枚コピーしました"));
    ImgKitFeederEnd(feeder);
}

// "中止" while the fourth page is read: the three pages read are given, the fourth is not.
TEST_F(FeederTest, StopWhileAPageIsRead)
{
    ChooseFeeder();
    imaging::sane::SetOptionOverrides({{"read-limit", "true"}, {"read-limit-size", "512"},
                                       {"read-delay", "true"}, {"read-delay-duration", "100000"}});
    const ScanParams start = Params();
    ImgKitFeeder* feeder = ImgKitFeederStart(nullptr, &start);
    int pages = 0;
    ScanParams p = Params();
    while (const ImgHandle h = ImgKitFeederNext(feeder, &p)) {
        ImgKitMemFree(h);
        ++pages;
        if (pages == 3)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* pw = qobject_cast<imaging::ProgressWindow*>(w)) pw->cancelButton()->click();
        p = Params();
    }
    EXPECT_EQ(p.Status, SANE_STATUS_CANCELLED);
    EXPECT_EQ(pages, 3);
    ImgKitFeederEnd(feeder);
}

// A feeder that reports empty at once: no page, Status 7.
TEST_F(FeederTest, EmptyAtOnce)
{
    ChooseFeeder();
    imaging::sane::SetOptionOverrides({{"read-return-value", "SANE_STATUS_NO_DOCS"}});
    const ScanParams start = Params();
    ImgKitFeeder* feeder = ImgKitFeederStart(nullptr, &start);
    ScanParams p = Params();
    EXPECT_EQ(ImgKitFeederNext(feeder, &p), 0u);
    EXPECT_EQ(p.Status, SANE_STATUS_NO_DOCS);
    ImgKitFeederEnd(feeder);
}

}  // namespace
