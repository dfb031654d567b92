#include "platform/forms/dialog_settings.h"

#include <QSettings>

void keepNoDialogSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}
