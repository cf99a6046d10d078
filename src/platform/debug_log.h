// The program's debug log: what a boundary drops on the way to a plain failure (the
// scanner's status of a failed scan, a file the loader refused, the printer's start and
// end results). Off by default; QT_LOGGING_RULES="mirabo.debug=true" turns it on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMirabo)
