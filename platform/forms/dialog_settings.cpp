/*
 * Points per-user native QSettings at an unusable path; QSettings objects that already exist are
 * unaffected.
 */
#include "platform/forms/dialog_settings.h"

#include <QSettings>

namespace kesh {

void keepNoDialogSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

}  // namespace kesh
