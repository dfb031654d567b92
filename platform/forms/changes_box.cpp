/*
 * Builds a warning box from three standard buttons and turns the one pressed into a ChangesAnswer.
 */
#include "platform/forms/changes_box.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace kesh {

ChangesAnswer askAboutChanges(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Warning, title, question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setWindowModality(Qt::ApplicationModal);
    // Only the labels change: exec() still returns the standard button's value, which the switch
    // below relies on.
    box.button(QMessageBox::Save)->setText(QStringLiteral("Write"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Discard"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return ChangesAnswer::Write;
        case QMessageBox::Discard:
            return ChangesAnswer::Discard;
        // Whatever else exec() returns counts as Cancel, the answer that neither writes nor
        // discards.
        default:
            return ChangesAnswer::Cancel;
    }
}

}  // namespace kesh
