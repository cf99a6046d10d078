#include "forms/help_viewer.h"

#include "forms/form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

namespace {

// The checkout a program in a build folder was built from: the source folder that
// CMake's cache beside it names. Empty for an installed program, which has no cache.
QString CheckoutOfBuildFolder(const QString& programDir)
{
    QFile cache(programDir + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly)) return {};
    const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    while (!cache.atEnd()) {
        const QByteArray line = cache.readLine().trimmed();
        if (line.startsWith(key)) return QString::fromUtf8(line.mid(key.size()));
    }
    return {};
}

}  // namespace

QStringList HelpFileCandidates(const QString& fileName, const QString& programDir)
{
    const QString name = QStringLiteral("ミラボ.hlp");
    // The start directory's, then the installed one beside the program (wherever the
    // installed tree stands) and the one under the prefix it was built for.
    QStringList candidates{fileName, programDir + QStringLiteral("/" MIRABO_BIN_TO_DATA "/") + name,
                           QStringLiteral(MIRABO_DATA_DIR "/") + name};
    if (const QString checkout = CheckoutOfBuildFolder(programDir); !checkout.isEmpty())
        candidates.append(checkout + QStringLiteral("/data/help/") + name);
    return candidates;
}

QStringList HelpFileCandidates(const QString& fileName)
{
    return HelpFileCandidates(fileName, QCoreApplication::applicationDirPath());
}

namespace {

QPointer<QTextBrowser>& Viewer()
{
    static QPointer<QTextBrowser> viewer;
    return viewer;
}

// A modal window (the compact window) blocks the input of every window but its own. The
// viewer opened from it is therefore its child window while it is shown, and becomes a
// window of its own again, where it was, when the modal window goes.
class LeaveWithModal final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == parent()) {
            QTextBrowser* viewer = Viewer();
            if (viewer && viewer->parentWidget() == watched) {
                const QPoint place = viewer->pos();
                const bool shown = viewer->isVisible();
                viewer->setParent(nullptr, Qt::Window);
                viewer->move(place);
                if (shown) viewer->show();
            }
            deleteLater();
        }
        return false;
    }
};

void FollowModal(QTextBrowser* viewer)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (viewer->parentWidget() == modal) return;
    // The window's place is that of its frame (pos), not of its client area: a client
    // area put at the screen's corner would leave the caption and close box above it.
    const QPoint place = viewer->pos();
    viewer->setParent(modal, Qt::Window);
    viewer->move(place);
    if (modal) modal->installEventFilter(new LeaveWithModal(modal));
}

// 640 × 720, within the screen's free area (at twice the scale a 1024-pixel screen is
// 512 high).
QSize ViewerSize(const QWidget* viewer)
{
    QSize size(640, 720);
    if (const QScreen* s = viewer->screen() ? viewer->screen() : QGuiApplication::primaryScreen()) {
        const QRect free = s->availableGeometry();
        // Room for the window's caption and border.
        size = size.boundedTo(QSize(free.width() - 16, free.height() - 48));
    }
    return size;
}

}  // namespace

QTextBrowser* ShowHelpContents(const QString& fileName)
{
    return ShowHelpContents(HelpFileCandidates(fileName));
}

QTextBrowser* ShowHelpContents(const QStringList& candidates)
{
    QPointer<QTextBrowser>& viewer = Viewer();
    // A viewer closed by the user is on its way out (it is released on close): a new one.
    if (viewer && !viewer->isVisible()) viewer = nullptr;
    if (!viewer) {
        viewer = new QTextBrowser;
        viewer->setObjectName(QStringLiteral("HelpViewer"));
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle(QStringLiteral("ミラボ ヘルプ"));
        viewer->setOpenExternalLinks(true);
        viewer->resize(ViewerSize(viewer));
        ui::centreOnScreen(viewer);
        // Escape closes the manual, as the close box does.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), viewer);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, viewer, &QWidget::close);
    }
    FollowModal(viewer);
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
        viewer->setSearchPaths({QFileInfo(found).absolutePath()});
        viewer->setHtml(QString::fromUtf8(f.readAll()));
        viewer->scrollToAnchor(QStringLiteral("contents"));
    }
    viewer->show();
    viewer->raise();
    return viewer;
}
