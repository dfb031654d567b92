/*
 * Shows an error modally, its text completed by withClosingPeriod() on the way.
 */
#include "platform/forms/error_box.h"

#include <QMessageBox>

#include "platform/files/error_text.h"

namespace kesh {

QString errorBoxText(const QString& message) {
    return QString::fromStdString(kesh::withClosingPeriod(message.toStdString()));
}

void showErrorBox(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Critical, title, errorBoxText(message), QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    // A nested event loop runs here, so timers and other events still arrive while the box is
    // open.
    box.exec();
}

}  // namespace kesh
