// A copy kept as one PDF file: one page per side, each at its print size, written as the
// pages come, so that the first page of a stack is on the disk while the next is scanned.
// The file is new ("ミラボ-<yyyyMMdd>-<HHmmss>.pdf" in the folder asked for, "-2", "-3" …
// when the name is taken), created exclusively and never through a link.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

namespace imaging {

QString PdfStackName(const QString& folder, int attempt);

class PdfStack {
public:
    // The file made in `folder` (empty: the current folder); nothing, and `message` the
    // words for the user, when it cannot be made.
    static std::unique_ptr<PdfStack> Create(const QString& folder, QString& message);
    ~PdfStack();  // an unfinished file is removed
    PdfStack(const PdfStack&) = delete;
    PdfStack& operator=(const PdfStack&) = delete;

    // A page of pageCm (width × height) that the image fills.
    bool add(const QImage& image, QSizeF pageCm);
    // The end of the file; the message for the user: where it is, or that it failed (the
    // file then removed). A file without a page is removed with nothing to say.
    bool finish(QString& message);
    QString path() const { return path_; }
    int pages() const;

private:
    struct Parts;
    PdfStack(int fd, QString path);
    std::unique_ptr<Parts> parts_;
    QString path_;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace imaging
