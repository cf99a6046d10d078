// A stack from the document feeder: the scanner reads on a worker thread one page ahead
// of the window, which takes the pages in turn, and one progress window stays up for the
// whole stack with the page being read ("n 枚目"), the pages copied and a "中止" button.
// At most two pages are in flight: the one being read and the one the window copies.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <QTimer>
#include <functional>
#include <memory>
#include <thread>

class QWidget;

namespace imaging {

class ProgressWindow;

// The texts of the stack's progress window.
QString FeederPageText(int page);                 // "4 枚目を読み込んでいます…"
QString FeederCopiedText(int pages);              // "3 枚コピーしました"
QString FeederSkippedText(int pages);             // "白紙 2 枚を除きました"
QString FeederStopText();                         // "中止"

class FeederJob {
public:
    FeederJob(QWidget* parent, const sane::ScanRequest& request);
    // Stops the scanner and waits for it; a driver that does not come back within
    // kAbandonAfterMs of the stop is left behind, as after "中止".
    ~FeederJob();
    FeederJob(const FeederJob&) = delete;
    FeederJob& operator=(const FeederJob&) = delete;

    // Waits in the progress window for the next page: status 0 with the page, else the end
    // of the stack: SANE_STATUS_NO_DOCS when the feeder is empty, SANE_STATUS_CANCELLED
    // after "中止", sane::kStatusAbandoned when the driver did not come back within
    // kAbandonAfterMs of "中止" (its session given up, the scanner opened afresh by the
    // next scan), or the failure. A page read whole before "中止" is still handed over.
    // A call says that the page it returned before has been copied.
    sane::ScanResult next();
    // The pages copied so far, for the progress window.
    void setCopied(int pages);
    // The blank pages left out so far, said beside them.
    void setSkipped(int pages);

private:
    struct Shared;  // what the worker shares with the window; it outlives a worker left behind

    void cancel();
    void giveUp();
    void waitInWindow(const std::function<bool()>& done);
    void updateMessage();

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ProgressWindow> window_;
    int taken_ = 0;
    int copied_ = 0;
    int skipped_ = 0;
    bool abandoned_ = false;  // the worker was left in the driver
    QTimer abandonTimer_;     // started by the stop
    std::thread worker_;
};

}  // namespace imaging
