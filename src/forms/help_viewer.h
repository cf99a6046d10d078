// The program's help viewer: an HTML manual shown at its contents.
#pragma once

#include <QString>
#include <QStringList>

class QTextBrowser;

// The files the viewer tries, in order: the given name, then the copy installed with the
// program. A program run from its build folder (`make run`) also tries, last, the copy
// in the checkout it was built from.
QStringList HelpFileCandidates(const QString& fileName);

// The same for a program in `programDir`.
QStringList HelpFileCandidates(const QString& fileName, const QString& programDir);

// Opens the viewer at the contents of the first help file of HelpFileCandidates that
// exists. When none exists the viewer says so plainly, naming the file that was asked
// for. Returns the viewer.
QTextBrowser* ShowHelpContents(const QString& fileName);

// The same over the given files, in order; the first is the one named when none exists.
QTextBrowser* ShowHelpContents(const QStringList& candidates);
