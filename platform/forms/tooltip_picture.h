#pragma once

#include <QPixmap>

namespace kesh {

// Shows `picture` above the text of the tooltip on the screen, widening the tooltip to it, or,
// when `picture` is null, takes a picture shown there away. The tooltip's text stays as it is.
// Does nothing while no tooltip is shown.
void setToolTipPicture(const QPixmap& picture);

// The tooltip on the screen (Qt's own label), or null while none is shown.
QWidget* shownToolTip();

// The picture the tooltip on the screen shows; null when it shows none or no tooltip is shown.
QPixmap toolTipPicture();

}  // namespace kesh
