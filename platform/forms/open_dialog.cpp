#include "platform/forms/open_dialog.h"

#include <QFileInfo>

#include "platform/forms/dialog_filter.h"

namespace kesh {

// The dialog keeps no settings file: the program's start sees to that (keepNoDialogSettings).
TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

void TOpenDialog::setFilter(const QString& filter) { nameFilter_ = dialogNameFilters(filter); }

bool TOpenDialog::execute() {
    QFileDialog dialog(owner_);
    // Qt's own dialog, never the desktop's: that one refuses a typed name of a file that does
    // not exist, and matches "*.wad" in one case only. Qt's matches patterns in any case.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The filter's list shows the description alone, as the pattern is the dialog's business.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(nameFilter_);
    if (!fileName_.isEmpty()) {
        dialog.setDirectory(QFileInfo(fileName_).absolutePath());
        dialog.selectFile(fileName_);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName_ = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    return true;
}

}  // namespace kesh
