// The Shift-JIS (code page 932) bytes of the files the program writes and reads.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace app {

// Text to CP932 bytes. A character that CP932 cannot hold becomes "?", so a file is
// always written whole.
QByteArray ToCp932(const QString& text);
// CP932 bytes to text. A byte sequence that is not valid CP932 becomes U+FFFD.
QString FromCp932(const QByteArray& bytes);

// Opens the converters both need, once for the run (called at the start): a conversion
// then never loads a module of the C library late.
void OpenConverters();

}  // namespace app
