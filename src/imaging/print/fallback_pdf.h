// A page that no printer takes, kept as a PDF file of its own in the current folder: when
// there is no printer at all, and when the print server cannot take the job.
#pragma once

#include <QByteArray>
#include <QString>

namespace imaging::printing {

// Writes `document` to a new file (never one that exists, nor through a link) and tells
// the user where, the message starting with `because` ("プリンタがないため、"); with
// `tellOnce`, only the first file of the run is told. The file's path, empty on failure
// (which is told every time). From any thread.
QString KeepAsPdf(const QByteArray& document, const QString& because, bool tellOnce);
// The no-printer file is told again and the last file forgotten, as at the start of a run.
void ForgetKeptNotices();

}  // namespace imaging::printing
