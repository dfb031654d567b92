/*
 * Runs a new modal Qt dialog on each call, set up from the filter and the last accepted choice
 * kept in the object; a cancelled dialog leaves that choice as it was.
 */
#include "platform/forms/save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "platform/forms/dialog_filter.h"

namespace kesh {

TSaveDialog::TSaveDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

void TSaveDialog::setFilter(const QString& filter) {
    nameFilter_ = dialogNameFilters(filter);
    suffix_ = dialogFilterSuffix(filter);
}

bool TSaveDialog::execute() {
    QFileDialog dialog(owner_);
    // Qt's own dialog, never the desktop's, as for opening: one behaviour everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(nameFilter_);
    dialog.setDefaultSuffix(suffix_);
    // The last chosen file goes before the initial folder: after /a/x.wad was chosen, the dialog
    // opens in /a with x.wad selected, whatever setInitialFolder() was given.
    if (!fileName_.isEmpty()) {
        dialog.setDirectory(QFileInfo(fileName_).absolutePath());
        dialog.selectFile(fileName_);
    } else if (!initialFolder_.isEmpty()) {
        dialog.setDirectory(initialFolder_);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName_ = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    return true;
}

}  // namespace kesh
