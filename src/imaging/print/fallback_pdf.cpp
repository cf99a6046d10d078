/*
 * Writes a finished PDF to a new file in the current folder and reports the result through Notify.
 * KeepAsPdf tries names from FallbackPdfName until one can be created, and records the path only
 * after write and fsync succeed. That path and the told-once flag share one mutex with
 * LastFallbackPdf and ForgetKeptNotices.
 */
#include "imaging/print/fallback_pdf.h"

#include "imaging/print/print_job.h"
#include "imaging/print/print_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace imaging {

namespace {

struct Kept {
    std::mutex lock;
    QString lastPdf;
    bool toldPdf = false;  // the file of the no-printer page is told once per run
};

// Never destroyed, so a thread still running at exit can take the lock.
Kept& kept()
{
    static auto* k = new Kept;
    return *k;
}

}  // namespace

QString FallbackPdfName(const QString& folder, int attempt)
{
    const QString stem =
        QStringLiteral("ミラボ印刷-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Attempt 0 has no suffix; attempt 1 ends in "-2.pdf".
    const QString name =
        attempt == 0 ? stem + QStringLiteral(".pdf") : stem + QStringLiteral("-%1.pdf").arg(attempt + 1);
    return QDir(folder).filePath(name);
}

QString LastFallbackPdf()
{
    std::lock_guard g(kept().lock);
    return kept().lastPdf;
}

namespace printing {

void ForgetKeptNotices()
{
    std::lock_guard g(kept().lock);
    kept().toldPdf = false;
    kept().lastPdf.clear();
}

QString KeepAsPdf(const QByteArray& document, const QString& because, bool tellOnce)
{
    const QString folder = QDir::currentPath();
    int fd = -1;
    QString path;
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        path = FallbackPdfName(folder, attempt);
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name or a link is worth another name; other errors, such as a read-only
        // folder, would repeat.
        if (fd < 0 && errno != EEXIST && errno != ELOOP) break;
    }
    if (fd < 0) {
        Notify(because +
               QStringLiteral("ページを PDF ファイルに保存しようとしましたが、ファイルを作成できませんでした。\n%1")
                   .arg(path));
        return {};
    }
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    // fsync needs the descriptor still open, so it comes before close().
    ok = ok && out.write(document) == document.size() && out.flush() && ::fsync(fd) == 0;
    out.close();
    if (!ok) {
        QFile::remove(path);
        Notify(because +
               QStringLiteral("ページを PDF ファイルに保存しようとしましたが、書き込めませんでした。\n%1").arg(path));
        return {};
    }
    bool tell = true;
    {
        std::lock_guard g(kept().lock);
        kept().lastPdf = path;
        // A call without tellOnce is told and leaves the flag alone, so it doesn't use up the
        // single notice.
        if (tellOnce) {
            tell = !kept().toldPdf;
            kept().toldPdf = true;
        }
    }
    if (tell) Notify(because + QStringLiteral("印刷したページを次のファイルに保存しました。\n%1").arg(path));
    return path;
}

}  // namespace printing

}  // namespace imaging
