// A stack from the document feeder: the scanner reads on a worker thread one page ahead
// of the window, which takes the pages in turn, and one progress window stays up for the
// whole stack with the page being read ("n 枚目"), the pages copied and a "中止" button.
// At most two pages are in flight: the one being read and the one the window copies.
#pragma once

#include "imaging/sane_scanner.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QEventLoop;
class QWidget;

namespace imaging {

class ProgressWindow;

// The texts of the stack's progress window.
QString FeederPageText(int page);                 // "4 枚目を読み込んでいます…"
QString FeederCopiedText(int pages);              // "3 枚コピーしました"
QString FeederStopText();                         // "中止"

class FeederJob {
public:
    FeederJob(QWidget* parent, const sane::ScanRequest& request);
    ~FeederJob();  // stops the scanner and waits for it
    FeederJob(const FeederJob&) = delete;
    FeederJob& operator=(const FeederJob&) = delete;

    // Waits in the progress window for the next page: status 0 with the page, else the end
    // of the stack: SANE_STATUS_NO_DOCS when the feeder is empty, SANE_STATUS_CANCELLED
    // after "中止", or the failure. A page read whole before "中止" is still handed over.
    // A call says that the page it returned before has been copied.
    sane::ScanResult next();
    // The pages copied so far, for the progress window.
    void setCopied(int pages);

private:
    void run();
    bool deliver(sane::ScanResult&& page);
    void cancel();
    void updateMessage();
    void wakeWindow();

    sane::ScanRequest request_;
    sane::ScanProgress progress_;
    std::unique_ptr<ProgressWindow> window_;
    int taken_ = 0;
    int copied_ = 0;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<sane::ScanResult> ready_;  // pages read and not yet taken, two at most
    bool windowCopies_ = false;           // the window has taken a page and copies it
    bool ended_ = false;
    sane::FeederResult result_;
    QEventLoop* waiting_ = nullptr;  // the window's wait for a page, while it runs
    std::thread worker_;
};

}  // namespace imaging
