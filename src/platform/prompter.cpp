/*
 * Shows the program's message boxes and file dialogs through Qt widgets, behind the replaceable
 * Prompter. Callers reach the installed instance through prompter(), which reads the single
 * pointer kept in current(); setPrompter swaps that pointer. Opening and saving share run(), which
 * turns a request into a configured QFileDialog and its outcome into an answer.
 */
#include "platform/prompter.h"

#include "platform/file_dialog_columns.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace platform {

namespace {

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// "BMP|*.BMP|JPG|*.JPG" → {"BMP (*.BMP)", "JPG (*.JPG)"}
QStringList qtFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs; a last name without a pattern is dropped, so "BMP|*.BMP|JPG" gives
    // only "BMP (*.BMP)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QStringLiteral(")");
    return out;
}

class WidgetPrompter final : public Prompter {
public:
    void message(const QString& text, const QString& caption, Icon icon) override
    {
        // The active window becomes the parent, so the box opens over the window in use.
        QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }

    bool askOkCancel(const QString& text, const QString& caption, Icon icon) override
    {
        QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                        QApplication::activeWindow());
        return box.exec() == QMessageBox::Ok;
    }

    FileDialogAnswer openFile(QWidget* parent, const FileDialogRequest& r) override
    {
        return run(parent, r, QFileDialog::AcceptOpen);
    }

    FileDialogAnswer saveFile(QWidget* parent, const FileDialogRequest& r) override
    {
        return run(parent, r, QFileDialog::AcceptSave);
    }

    int showModal(QDialog* dialog) override { return dialog->exec(); }

    // Makes the event loop return with this status; the call itself returns to its caller.
    void quit(int status) override { QApplication::exit(status); }

private:
    static FileDialogAnswer run(QWidget* parent, const FileDialogRequest& r,
                                QFileDialog::AcceptMode mode)
    {
        QFileDialog dlg(parent, r.title, r.directory);
        // Qt's own dialog, in Japanese like the program (a desktop's dialog follows the
        // environment's language).
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        // Must follow the option above: QFileDialog accepts a proxy model only when it uses its
        // own widgets.
        ShowDetailColumnsInJapanese(dlg);
        dlg.setAcceptMode(mode);
        // Opening demands a file that exists, while saving also takes a new name.
        dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
        const QStringList filters = qtFilters(r.filter);
        dlg.setNameFilters(filters);
        // The request counts filters from 1 and the list from 0. An index out of range leaves the
        // dialog's own first choice.
        if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
            dlg.selectNameFilter(filters[r.filterIndex - 1]);
        // A name typed without an extension gets the chosen type's ("doc" with PDF chosen is
        // doc.PDF, not doc.BMP), as the desktops' own dialogs do; the default extension
        // stands for a filter without a single one.
        const auto suffixFor = [&r](const QString& filter) {
            // "JPG (*.JPG)" yields "JPG"; "(*.*)" or a filter with several patterns does not match
            // and falls back to defaultExt.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("\\(\\*\\.(\\w+)\\)$")).match(filter);
            return m.hasMatch() ? m.captured(1) : r.defaultExt;
        };
        dlg.setDefaultSuffix(suffixFor(dlg.selectedNameFilter()));
        // The lambda keeps a copy of suffixFor, which still refers to r. That holds because the
        // connection ends with dlg, before the request goes out of scope.
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                         [&dlg, suffixFor](const QString& filter) { dlg.setDefaultSuffix(suffixFor(filter)); });
        // A pattern such as "*.BMP" is no file name, so the name field is then left alone.
        if (!r.fileName.contains(QLatin1Char('*'))) dlg.selectFile(r.fileName);
        FileDialogAnswer a;
        // Cancelling returns the default answer: not accepted, an empty name and filter index 1.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return a;
        a.accepted = true;
        a.fileName = dlg.selectedFiles().first();
        // indexOf gives -1 for a filter not found, which becomes 0 here and is raised to 1 below.
        a.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
        if (a.filterIndex < 1) a.filterIndex = 1;
        return a;
    }
};

std::unique_ptr<Prompter>& current()
{
    // Built at the first call, so a prompter exists even when setPrompter was never called; a
    // setPrompter that comes first gets this widget prompter back.
    static std::unique_ptr<Prompter> p = makeWidgetPrompter();
    return p;
}

}  // namespace

Prompter& prompter() { return *current(); }

std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p)
{
    // The caller now owns the old prompter. References obtained earlier from prompter() still
    // point to it and dangle once the caller lets it go.
    return std::exchange(current(), std::move(p));
}

std::unique_ptr<Prompter> makeWidgetPrompter() { return std::make_unique<WidgetPrompter>(); }

QString applicationTitle() { return QStringLiteral("ミラボ　Ｖｅｒ3.83S"); }

}  // namespace platform
