// Two-sided originals on a scanner that reads one side (manual duplex): the fronts are
// read, the user turns the stack over and puts it back, the backs are read, and the
// sides are printed in the order of the sheets. Every side is adjusted at the slider as
// it is read and kept until the second pass is done; for 集約 every side is kept as read
// and becomes an original of the combined sheets.
#include "forms/main_window/frmmain.h"

#include "logic/duplex_plan.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"

#include <QLabel>
#include <algorithm>
#include <vector>

namespace {

// However the copy ends, the job is closed with the sides printed so far.
struct JobEnd {
    ImgKitDC job = nullptr;
    ~JobEnd()
    {
        if (job) ImgKitReleasePrinterDC(job);
    }
};

struct FeederEnd {
    ImgKitFeeder* feeder = nullptr;
    ~FeederEnd() { ImgKitFeederEnd(feeder); }
};

}  // namespace

QString TfrmMain::TurnOverText() { return QStringLiteral("原稿を裏返してセットし、OK を押してください"); }

// One pass: the feeder's whole stack, or one page from the flatbed. False when the
// adjustment was aborted; `status` is the scan's last status. The originals of a combined
// copy are kept as scanned: the density step acts on the sheet they make.
bool TfrmMain::ReadPass(bool mono, bool blackAndWhite, std::vector<ScopedImage>& sides, int32_t& status)
{
    const ::ScanParams request = ScanParams;
    const bool asScanned = CombinesOriginals();
    // False when nothing was read; else the side is kept, adjusted or as scanned.
    const auto keep = [&](ImgHandle acquired, bool& aborted) {
        aborted = false;
        if (asScanned) {
            if (ScanParams.Status != kScanStatusGood || acquired == 0) {
                ImgKitMemFree(acquired);
                return false;
            }
            sides.emplace_back(acquired);
            return true;
        }
        if (!AcquireScan(acquired, mono)) return false;
        aborted = !DensityOrCopy(blackAndWhite);
        if (!aborted) sides.emplace_back(ImgKitCopy(WorkImage, QString(), QString()));
        return true;
    };
    bool aborted = false;
    if (ImgKitScanSource() == 0) {
        ::ScanParams page = request;
        const ImgHandle acquired = ImgKitScanEasy(this, &page);
        status = page.Status;
        ScanParams = page;
        keep(acquired, aborted);
        return !aborted;
    }
    FeederEnd stack;
    stack.feeder = ImgKitFeederStart(this, &request);
    for (;;) {
        ::ScanParams page = request;
        const ImgHandle acquired = ImgKitFeederNext(stack.feeder, &page);
        status = page.Status;
        ScanParams = page;
        if (!keep(acquired, aborted)) break;
        if (aborted) return false;
        ImgKitFeederCopied(stack.feeder, int(sides.size()));
    }
    ScanParams = request;
    return true;
}

void TfrmMain::ManualDuplexCopy(bool mono, bool blackAndWhite)
{
    const ::ScanParams request = ScanParams;
    std::vector<ScopedImage> fronts, backs;
    int32_t status = 0;
    if (!ReadPass(mono, blackAndWhite, fronts, status)) return;
    if (fronts.empty()) {
        ScanParams.Status = status;
        ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
        return;
    }
    // キャンセル keeps the fronts read: they print as one-sided sheets.
    if (ui::prompter().askOkCancel(TurnOverText(), ui::applicationTitle(), ui::Icon::Question)) {
        ScanParams = request;
        if (!ReadPass(mono, blackAndWhite, backs, status)) return;
        if (backs.size() != fronts.size())
            ui::prompter().message(QStringLiteral("表の %1 枚と裏の %2 枚で枚数が合いません。"
                                                  "合わないページは片面で印刷します。")
                                       .arg(fronts.size())
                                       .arg(backs.size()),
                                   ui::applicationTitle(), ui::Icon::None);
    }
    const bool shortEdge = CopierChoices.binding() == copier::Binding::Short;
    // 集約: every side is an original, in the order of the sheets, as from a feeder that
    // reads both sides.
    if (CombinesOriginals()) {
        std::vector<ScopedImage> originals;
        for (const copier::Side& side :
             copier::ManualDuplexOrder(int(fronts.size()), int(backs.size()), shortEdge, false)) {
            ScopedImage& original = (side.kind == copier::Side::Front ? fronts : backs)[size_t(side.index)];
            if (side.turn) ImgKitTurnHalf(original.get());
            originals.push_back(std::move(original));
        }
        return CombinedSidesCopy(std::move(originals), mono, blackAndWhite);
    }
    const bool twoSided = CopierChoices.twoSidedPrints();
    std::vector<copier::Side> order =
        copier::ManualDuplexOrder(int(fronts.size()), int(backs.size()), shortEdge, twoSided);
    const auto held = [&](const copier::Side& side) {
        return (side.kind == copier::Side::Front ? fronts : backs)[size_t(side.index)].get();
    };
    // Blank sides are left out: on two-sided sheets a blank side stays as an empty one so
    // that the other keeps its place, and a sheet with nothing on it goes.
    int skipped = 0;
    if (CopierChoices.skipBlank()) {
        const int margin = int(request.Dpi * 5 / 25.4f);
        for (copier::Side& side : order) {
            if (side.kind == copier::Side::Empty || ImgKitBlankPage(held(side), margin) != 1) continue;
            side.kind = copier::Side::Empty;
            ++skipped;
        }
        std::vector<copier::Side> kept;
        const size_t step = twoSided ? 2 : 1;
        for (size_t i = 0; i < order.size(); i += step) {
            const size_t last = std::min(order.size(), i + step);
            bool ink = false;
            for (size_t k = i; k < last; ++k) ink = ink || order[k].kind != copier::Side::Empty;
            if (ink) kept.insert(kept.end(), order.begin() + qsizetype(i), order.begin() + qsizetype(last));
        }
        order = std::move(kept);
    }
    if (order.empty()) {
        ui::prompter().message(QStringLiteral("白紙のページだけでした（%1 枚）。").arg(skipped), ui::applicationTitle(),
                               ui::Icon::None);
        return;
    }
    int printed = 0;
    {
        JobEnd end;
        end.job = ImgKitGetPrinterStreamDC();
        if (!ApplyCopierLayout(end.job)) return;
        for (const copier::Side& side : order) {
            if (side.kind == copier::Side::Empty) {
                // The empty side of a sheet: the next front comes on a sheet of its own.
                if (ImgKitPrintStart(end.job, 0)) ImgKitPrintEnd(end.job);
                continue;
            }
            ReplaceWorkImage(ImgKitCopy(held(side), QString(), QString()));
            if (side.turn) ImgKitTurnHalf(WorkImage);
            if (!PrintWorkImage(end.job, ImgKitGetPrinterStreamDC)) break;
            ++printed;
        }
    }
    if (printed == 0) return;
    ShowOrHideAfterScan();
    EnableImageButtons();
    ShowCopiedCount(printed, skipped);
}
