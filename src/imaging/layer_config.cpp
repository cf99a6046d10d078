/*
 * Maps a name to an INI file under the user's configuration folder and lends a short-lived
 * QSettings on it to the caller's callback.
 */
#include "imaging/layer_config.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace imaging {

QString LayerConfigPath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mirabo/") +
           name;
}

void ReadLayerConfig(const QString& name, const std::function<void(const QSettings&)>& read)
{
    const QSettings s(LayerConfigPath(name), QSettings::IniFormat);
    read(s);
}

bool WriteLayerConfig(const QString& name, const std::function<void(QSettings&)>& write)
{
    const QString path = LayerConfigPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    write(s);
    // Writes the values out now, so that the status read next covers the disk write too.
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace imaging
