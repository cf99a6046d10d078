// Running a program of the system from a test (poppler's and CUPS' command-line tools).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

// What the program wrote to its standard output; a null string when it did not start,
// did not end within timeoutMs, or failed (an empty output that succeeded is not null).
inline QString RunTool(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QStringLiteral("") + QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace testing_support
