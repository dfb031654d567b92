#pragma once

#include <QString>

class QWidget;

namespace kesh {

// The text an error box shows for `message`, with its closing period (see withClosingPeriod).
QString errorBoxText(const QString& message);

// The modal error box: error icon, one OK button, `title` as its caption. Returns when the user
// has closed it; meanwhile the program's windows take no input.
void showErrorBox(QWidget* parent, const QString& title, const QString& message);

}  // namespace kesh
