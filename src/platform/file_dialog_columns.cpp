/*
 * Rewords and widens the detail columns of Qt's file dialog. A proxy model over the dialog's file
 * system model replaces the displayed size and date texts and passes everything else through; the
 * header is then set to fit those texts.
 */
#include "platform/file_dialog_columns.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace platform {

namespace {

constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

QString SizeText(qint64 bytes)
{
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    // Adding 1023 before the division rounds up: 1024 bytes give 1 KB, 1025 give 2 KB.
    if (bytes < 1024) return ja.toString(bytes) + QStringLiteral(" バイト");
    // Whole kilobytes, rounded up as the desktops' file lists do.
    return ja.toString((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

// The file system model words its sizes and dates in the environment's locale.
class JapaneseDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn)) {
            // The file system model understands only its own indexes, so the proxy's index is
            // mapped back first.
            const QModelIndex source = mapToSource(index);
            if (index.column() == kSizeColumn) return files->isDir(source) ? QString() : SizeText(files->size(source));
            return files->lastModified(source).toString(QStringLiteral("yyyy/MM/dd H:mm"));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

void ShowDetailColumnsInJapanese(QFileDialog& dialog)
{
    // The dialog becomes the proxy's parent and so deletes it.
    dialog.setProxyModel(new JapaneseDetails(&dialog));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return;
    QHeaderView* header = view->header();
    // Otherwise the last column would take spare width meant for the name.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column <= kDateColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Room for the name beside the three columns, within the screen.
    int width = std::max(dialog.width(), 720);
    if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width() - 32);
    // Never narrows the dialog: on a screen 700 wide, a 640 dialog grows to 668, while a 690 one
    // stays as it is.
    dialog.resize(std::max(width, dialog.width()), dialog.height());
}

}  // namespace platform
