// The standard file dialog's detail columns in Japanese, whatever the environment's
// locale, and wide enough for what they hold.
#pragma once

class QFileDialog;

namespace platform {

// Sizes as "352 KB" (or "12 バイト"), dates as "2027/01/03 9:05"; the size, type and date
// columns as wide as their longest entry, the name column taking the rest.
void ShowDetailColumnsInJapanese(QFileDialog& dialog);

}  // namespace platform
