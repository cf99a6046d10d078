/*
 * Looks for the help file in several places and shows it as HTML in one shared browser window. The
 * overload taking a file name builds the candidate list and passes it to the other, which uses the
 * first candidate that is a file, or else shows a page naming the first candidate.
 */
#include "ui/help_viewer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

QStringList HelpFileCandidates(const QString& fileName)
{
    const QString name = QStringLiteral("ミラボ.hlp");
    // The start directory's, then the installed one beside the program (wherever the
    // installed tree stands), the build's prefix, and the checkout's.
    return {fileName,
            QCoreApplication::applicationDirPath() + QStringLiteral("/" MIRABO_BIN_TO_DATA "/") + name,
            QStringLiteral(MIRABO_DATA_DIR "/") + name,
            QStringLiteral(MIRABO_SOURCE_DATA_DIR "/help/") + name};
}

QTextBrowser* ShowHelpContents(const QString& fileName)
{
    return ShowHelpContents(HelpFileCandidates(fileName));
}

QTextBrowser* ShowHelpContents(const QStringList& candidates)
{
    // Closing the window deletes it, which sets this pointer to null, and the next call builds a
    // new one. A returned pointer is therefore good only until the window closes.
    static QPointer<QTextBrowser> viewer;
    if (!viewer) {
        viewer = new QTextBrowser;
        viewer->setObjectName(QStringLiteral("HelpViewer"));
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle(QStringLiteral("ミラボ ヘルプ"));
        viewer->setOpenExternalLinks(true);
        viewer->resize(640, 720);
    }
    QString found;
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            found = candidate;
            break;
        }
    }
    if (found.isEmpty()) {
        viewer->setHtml(QStringLiteral("<h3>ヘルプファイルが見つかりません</h3><p>%1</p>"
                                       "<p>このファイルがないため、ヘルプを表示できません。</p>")
                            .arg(candidates.value(0).toHtmlEscaped()));
    } else {
        QFile f(found);
        f.open(QIODevice::ReadOnly);
        // Set before the HTML, so that relative names in it are looked up beside the help file.
        viewer->setSearchPaths({QFileInfo(found).absolutePath()});
        viewer->setHtml(QString::fromUtf8(f.readAll()));
        // The anchor exists only once the text is loaded.
        viewer->scrollToAnchor(QStringLiteral("contents"));
    }
    viewer->show();
    viewer->raise();
    return viewer;
}
