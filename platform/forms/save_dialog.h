#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace kesh {

// The file-save dialog: Qt's own, as the open dialog is; asks before a chosen file that exists
// is replaced, adds the filter's extension to a name typed without one, and from its second use
// on starts at the file chosen last.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QWidget* owner);

    // "Vorlaine audio Pack file|*.wad", as the open dialog takes it; the first pattern's
    // extension is added to a name typed without one.
    void setFilter(const QString& filter);
    // The folder it starts in while no file has been chosen.
    void setInitialFolder(const QString& folder) { initialFolder_ = folder; }

    // Shows the dialog modally; true when the user chose a file.
    bool execute();

    // The full path of the chosen file.
    QString fileName() const { return fileName_; }

private:
    QWidget* owner_;
    QString nameFilter_;
    QString suffix_;
    QString initialFolder_;
    QString fileName_;
};

}  // namespace kesh
