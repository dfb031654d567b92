#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>

namespace kesh {

// The file-open dialog. It accepts a typed name without checking that the file exists, and from
// its second use on starts at the file chosen last.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* owner);

    // "Vorlaine audio Pack file|*.wad": a description, a bar, and its patterns, separated by
    // semicolons; more such pairs may follow, each after a bar.
    void setFilter(const QString& filter);

    // Shows the dialog modally; true when the user chose a file.
    bool execute();

    // The full path of the chosen file.
    QString fileName() const { return fileName_; }

private:
    QWidget* owner_;
    QString nameFilter_;
    QString fileName_;
};

}  // namespace kesh
