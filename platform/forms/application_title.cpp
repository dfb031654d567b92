/*
 * Derives a title from the path's text alone, without touching the disk.
 */
#include "platform/forms/application_title.h"

namespace kesh {

QString applicationTitle(const QString& exePath) {
    QString name = exePath.section(QLatin1Char('/'), -1);
    const qsizetype period = name.indexOf(QLatin1Char('.'));
    // A name that starts with its period, such as ".kesh", gives an empty title.
    if (period >= 0) name.truncate(period);
    return name.left(1) + name.mid(1).toLower();
}

}  // namespace kesh
