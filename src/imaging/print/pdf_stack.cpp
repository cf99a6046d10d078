/*
 * Builds a multi-page PDF in a newly created file and leaves it on disk only when all of it was
 * written. Create opens the file exclusively, the constructor hands its descriptor to the QFile
 * behind the PDF writer, add appends pages and finish closes the document. The failed and finished
 * flags decide whether the destructor keeps the file, so finish must run before the object goes.
 */
#include "imaging/print/pdf_stack.h"

#include "imaging/print/pdf_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace imaging {

namespace {

// The reason a file could not be made, in the user's words.
QString Reason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("このフォルダには書き込みが許可されていません。");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("フォルダが見つかりません。");
    case EROFS:
        return QStringLiteral("このフォルダは読み取り専用です。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空きがありません。");
    default:
        return QStringLiteral("エラー番号 %1").arg(error);
    }
}

}  // namespace

struct PdfStack::Parts {
    // Declared before the writer, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the file outlives the writer.
    QFile file;
    std::unique_ptr<pdf::Writer> writer;
};

QString PdfStackName(const QString& folder, int attempt)
{
    const QString stem =
        QStringLiteral("ミラボ-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Attempt 0 gives the bare name and attempt 1 already ends in "-2".
    const QString name = attempt == 0 ? stem + QStringLiteral(".pdf") : stem + QStringLiteral("-%1.pdf").arg(attempt + 1);
    return QDir(folder.isEmpty() ? QDir::currentPath() : QDir(QDir::currentPath()).absoluteFilePath(folder))
        .filePath(name);
}

std::unique_ptr<PdfStack> PdfStack::Create(const QString& folder, QString& message)
{
    int fd = -1;
    QString path;
    int error = 0;
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        path = PdfStackName(folder, attempt);
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        error = errno;
        // Only a taken name is worth another try; an error such as a missing folder would come
        // back for every further name.
        if (fd < 0 && error != EEXIST && error != ELOOP) break;
    }
    if (fd < 0) {
        message = QStringLiteral("PDF ファイルを作成できませんでした。\n%1\n%2").arg(path, Reason(error));
        return nullptr;
    }
    return std::unique_ptr<PdfStack>(new PdfStack(fd, path));
}

PdfStack::PdfStack(int fd, QString path) : parts_(std::make_unique<Parts>()), path_(std::move(path))
{
    failed_ = !parts_->file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    parts_->writer = std::make_unique<pdf::Writer>(&parts_->file);
    parts_->writer->setTitle(QStringLiteral("ミラボ"));
}

PdfStack::~PdfStack()
{
    if (finished_ && !failed_) return;
    parts_->file.close();
    QFile::remove(path_);
}

int PdfStack::pages() const { return parts_->writer->pageCount(); }

bool PdfStack::add(const QImage& image, QSizeF pageCm)
{
    if (failed_ || finished_) return false;
    const QSizeF page = pageCm * pdf::kPointsPerCm;
    // One refused page fails the whole stack: later calls to add return false and finish removes
    // the file.
    if (!parts_->writer->addPage(page, image, QRectF(QPointF(0, 0), page))) failed_ = true;
    return !failed_;
}

bool PdfStack::finish(QString& message)
{
    if (finished_) return !failed_;
    finished_ = true;
    if (parts_->writer->pageCount() == 0) {  // nothing came: no file, and nothing to say
        failed_ = true;
        parts_->file.close();
        QFile::remove(path_);
        message.clear();
        return false;
    }
    // The trailer has to be written before the flush, and fsync needs the descriptor still open.
    // Success is told only after all three, since a write error may show up as late as here.
    if (!failed_ && (!parts_->writer->finish() || !parts_->file.flush() ||
                     ::fsync(parts_->file.handle()) != 0))
        failed_ = true;
    parts_->file.close();
    if (failed_) {
        QFile::remove(path_);
        message = QStringLiteral("PDF ファイルに書き込めませんでした。\n%1").arg(path_);
        return false;
    }
    message = QStringLiteral("PDF ファイルに保存しました。\n%1").arg(path_);
    return true;
}

}  // namespace imaging
