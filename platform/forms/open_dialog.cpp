#include "open_dialog.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// Qt's file dialog keeps its history, side bar and last folder in "QtProject.conf" in the user's
// configuration folder, and writes that file whenever a dialog is destroyed. The program keeps
// no settings: that file is looked for in a folder that cannot exist, /dev/null being a device,
// never a folder, so each write fails quietly and nothing is read. The dialog still remembers
// its last folder for the run, and execute() the last file.
void keepNoDialogSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

}  // namespace

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) { keepNoDialogSettings(); }

void TOpenDialog::setFilter(const QString& filter) {
    const QString description = filter.section(QLatin1Char('|'), 0, 0);
    QString patterns = filter.section(QLatin1Char('|'), 1, 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    nameFilter_ = description + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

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
