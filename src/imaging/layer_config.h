// The imaging layer's own configuration files: mirabo/NAME in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config), small INI files kept apart from the program's
// settings file (the scanner's and the printer's choices).
#pragma once

#include <QSettings>
#include <QString>
#include <functional>

namespace imaging {

// Where the layer's file `name` ("scanner.conf") lives.
QString LayerConfigPath(const QString& name);

// Hands the file's settings to `read`; a file that is not there has none.
void ReadLayerConfig(const QString& name, const std::function<void(const QSettings&)>& read);

// Lets `write` set the file's values and writes them out, the folder made first; false
// when the file could not be written.
bool WriteLayerConfig(const QString& name, const std::function<void(QSettings&)>& write);

}  // namespace imaging
