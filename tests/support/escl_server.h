// A small eSCL (AirScan) scanner for the tests: a loopback HTTP server on a thread of its
// own that answers ScannerCapabilities, ScannerStatus, ScanJobs and NextDocument with a
// JPEG page of the size asked for, enough for SANE's airscan backend to scan from it. In
// the silent mode it takes connections and never answers, as a scanner that hangs.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>

namespace testing_support {

class EsclServer {
public:
    enum class Mode { Answer, Silent };
    explicit EsclServer(Mode mode = Mode::Answer);
    ~EsclServer();
    EsclServer(const EsclServer&) = delete;
    EsclServer& operator=(const EsclServer&) = delete;

    quint16 port() const { return port_; }
    QString url() const;  // http://127.0.0.1:PORT/eSCL
    int jobs() const { return jobs_.load(); }      // scan jobs created
    int pages() const { return pages_.load(); }    // pages handed out

private:
    QThread thread_;
    quint16 port_ = 0;
    std::atomic<int> jobs_{0};
    std::atomic<int> pages_{0};
};

// Writes the SANE configuration of airscan into dir (airscan.conf: the one device at url,
// discovery off) and returns the dll.conf line that enables the backend.
QString WriteAirscanConfig(const QString& saneDir, const QString& deviceName, const QString& url);

}  // namespace testing_support
