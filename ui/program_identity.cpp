#include "program_identity.h"

#include <QApplication>
#include <QIcon>

void setProgramIdentity(QApplication& application) {
    application.setWindowIcon(QIcon(QStringLiteral(":/org.kesh.Kesh.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kesh.Kesh"));
}
