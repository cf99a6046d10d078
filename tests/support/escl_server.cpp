/*
 * Serves fixed XML and freshly drawn JPEG pages from a QTcpServer that lives on its own thread.
 * Each accepted socket gets a Connection, which gathers bytes until one request is whole, answers
 * it and closes. The body of the latest ScanJobs POST is kept in one byte array that the
 * connections share, and NextDocument draws its page from it, so a job has to be posted before a
 * page is fetched. The counters are atomic because they are also read from outside that thread.
 */
#include "support/escl_server.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace testing_support {

namespace {

// The largest region, 2550 by 3508, is 8.5 by about 11.7 inches; page() falls back on the same two
// numbers, so change them together.
const char kCapabilities[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm" xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03">
  <pwg:Version>2.63</pwg:Version>
  <pwg:MakeAndModel>Mirabo eSCL Test</pwg:MakeAndModel>
  <pwg:SerialNumber>0001</pwg:SerialNumber>
  <scan:UUID>4509a320-00a0-008f-00b6-000000000001</scan:UUID>
  <scan:Platen>
    <scan:PlatenInputCaps>
      <scan:MinWidth>16</scan:MinWidth>
      <scan:MaxWidth>2550</scan:MaxWidth>
      <scan:MinHeight>16</scan:MinHeight>
      <scan:MaxHeight>3508</scan:MaxHeight>
      <scan:MaxScanRegions>1</scan:MaxScanRegions>
      <scan:SettingProfiles>
        <scan:SettingProfile>
          <scan:ColorModes>
            <scan:ColorMode>RGB24</scan:ColorMode>
            <scan:ColorMode>Grayscale8</scan:ColorMode>
          </scan:ColorModes>
          <scan:DocumentFormats>
            <pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>
            <scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt>
          </scan:DocumentFormats>
          <scan:SupportedResolutions>
            <scan:DiscreteResolutions>
              <scan:DiscreteResolution><scan:XResolution>75</scan:XResolution><scan:YResolution>75</scan:YResolution></scan:DiscreteResolution>
              <scan:DiscreteResolution><scan:XResolution>150</scan:XResolution><scan:YResolution>150</scan:YResolution></scan:DiscreteResolution>
              <scan:DiscreteResolution><scan:XResolution>300</scan:XResolution><scan:YResolution>300</scan:YResolution></scan:DiscreteResolution>
            </scan:DiscreteResolutions>
          </scan:SupportedResolutions>
        </scan:SettingProfile>
      </scan:SettingProfiles>
    </scan:PlatenInputCaps>
  </scan:Platen>
</scan:ScannerCapabilities>
)";

const char kStatus[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerStatus xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm" xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03">
  <pwg:Version>2.63</pwg:Version>
  <pwg:State>Idle</pwg:State>
</scan:ScannerStatus>
)";

// Searches the text instead of parsing the XML: the first element of that name counts, with a
// lower-case prefix or none, so Width does not match MaxWidth. The fallback is for an element that
// is absent or holds no plain number.
int Field(const QByteArray& xml, const char* name, int fallback)
{
    const QRegularExpression re(QStringLiteral("<[a-z]*:?%1>\\s*(\\d+)\\s*<").arg(QLatin1String(name)));
    const auto m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? m.captured(1).toInt() : fallback;
}

// One connection: a request, an answer, then closed.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, EsclServer::Mode mode, std::atomic<int>* jobs, std::atomic<int>* pages,
               QByteArray* settings)
        : socket_(socket), mode_(mode), jobs_(jobs), pages_(pages), settings_(settings)
    {
        setParent(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onData(); });
        // The socket is this object's parent, so both go together. The deletion is deferred
        // because send() may bring on the disconnect while onData() is still running and has
        // buffer_ to clear.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onData()
    {
        buffer_ += socket_->readAll();
        if (mode_ == EsclServer::Mode::Silent) return;
        const int end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer_.left(end);
        qint64 length = 0;
        // The name with its colon is 15 characters; trimmed() also drops the carriage return left
        // by splitting at the newline. Without this header the length stays 0, as for a plain GET.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        // With a head of 100 bytes and a length of 50, nothing is answered before 154 bytes are
        // in.
        if (buffer_.size() < end + 4 + length) return;
        const QByteArray body = buffer_.mid(end + 4, length);
        const QList<QByteArray> request = head.left(head.indexOf('\r')).split(' ');
        if (request.size() < 2) return;
        answer(request[0], request[1], body);
        buffer_.clear();
    }

    void send(const QByteArray& status, const QByteArray& type, const QByteArray& body,
              const QByteArray& extra = {})
    {
        QByteArray out = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n";
        if (!type.isEmpty()) out += "Content-Type: " + type + "\r\n";
        out += extra + "\r\n" + body;
        socket_->write(out);
        // Closes only once the pending bytes are written, so a large page is not cut short.
        socket_->disconnectFromHost();
    }

    void answer(const QByteArray& method, const QByteArray& path, const QByteArray& body)
    {
        if (method == "GET" && path.endsWith("/ScannerCapabilities")) return send("200 OK", "text/xml", kCapabilities);
        if (method == "GET" && path.endsWith("/ScannerStatus")) return send("200 OK", "text/xml", kStatus);
        if (method == "POST" && path.endsWith("/ScanJobs")) {
            *settings_ = body;
            // Counts from 1, so the first job's address ends in /ScanJobs/1.
            const int job = ++*jobs_;
            const QByteArray host = "http://127.0.0.1:" + QByteArray::number(socket_->localPort());
            return send("201 Created", {}, {}, "Location: " + host + "/eSCL/ScanJobs/" + QByteArray::number(job) + "\r\n");
        }
        if (method == "GET" && path.endsWith("/NextDocument")) {
            // One page per job, counted over the server's whole life: after one job the first
            // request finds 0 pages against 1 job and gets the page, the second finds 1 against 1
            // and gets 404, which tells the client there are no more. The job number in the path
            // is not looked at.
            if (pages_->load() >= jobs_->load()) return send("404 Not Found", {}, {});
            ++*pages_;
            return send("200 OK", "image/jpeg", page());
        }
        if (method == "DELETE") return send("200 OK", {}, {});
        send("404 Not Found", {}, {});
    }

    // The page asked for: a black frame one tenth of an inch wide on white, the region's
    // size at the resolution (in 300ths of an inch, as eSCL gives it).
    QByteArray page() const
    {
        const int dpi = Field(*settings_, "XResolution", 300);
        // 2550 by 3508 at 150 dpi gives 1275 by 1754 pixels. At least 1, since a QImage without
        // width or height is null.
        const int w = std::max(1, Field(*settings_, "Width", 2550) * dpi / 300);
        const int h = std::max(1, Field(*settings_, "Height", 3508) * dpi / 300);
        const bool grey = settings_->contains("Grayscale8");
        QImage img(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const int edge = std::max(1, dpi / 10);
        p.drawRect(0, 0, w, edge);
        p.drawRect(0, h - edge, w, edge);
        p.drawRect(0, 0, edge, h);
        p.drawRect(w - edge, 0, edge, h);
        p.end();
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG", 90);
        return jpeg;
    }

    QTcpSocket* socket_;
    EsclServer::Mode mode_;
    std::atomic<int>* jobs_;
    std::atomic<int>* pages_;
    QByteArray* settings_;
    QByteArray buffer_;
};

}  // namespace

EsclServer::EsclServer(Mode mode)
{
    QSemaphore ready;
    thread_.start();
    auto* settings = new QByteArray;
    auto* anchor = new QObject;  // the server's thread runs what is sent to it
    anchor->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        anchor,
        [this, mode, settings, anchor, &ready] {
            auto* server = new QTcpServer;
            // Runs on the server's thread as it finishes. The server goes first and takes along
            // its sockets and their Connections, which point to settings.
            QObject::connect(&thread_, &QThread::finished, server, [server, settings, anchor] {
                delete server;
                delete settings;
                delete anchor;
            });
            QObject::connect(server, &QTcpServer::newConnection, server, [this, server, mode, settings] {
                while (QTcpSocket* s = server->nextPendingConnection())
                    new Connection(s, mode, &jobs_, &pages_, settings);
            });
            // Port 0 lets the system choose a free port, so the number is known only after
            // listen().
            server->listen(QHostAddress::LocalHost, 0);
            port_ = server->serverPort();
            ready.release();
        },
        Qt::QueuedConnection);
    // Keeps the semaphore alive while the lambda refers to it, and has port_ set before anyone can
    // ask for url().
    ready.acquire();
}

EsclServer::~EsclServer()
{
    // quit() ends the event loop and wait() lasts until the clean-up has run, so no Connection
    // still points to jobs_ or pages_ when they are destroyed.
    thread_.quit();
    thread_.wait();
}

QString EsclServer::url() const { return QStringLiteral("http://127.0.0.1:%1/eSCL").arg(port_); }

QString WriteAirscanConfig(const QString& saneDir, const QString& deviceName, const QString& url)
{
    QFile f(saneDir + QStringLiteral("/airscan.conf"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Both values go in with one arg() call, so a %2 inside the device name is not replaced by the
    // url.
    f.write(QStringLiteral("[devices]\n\"%1\" = %2, eSCL\n\n[options]\ndiscovery = disable\nws-discovery = off\n")
                .arg(deviceName, url)
                .toUtf8());
    return QStringLiteral("airscan\n");
}

}  // namespace testing_support
