#pragma once

#include <QMainWindow>
#include <QRect>

namespace kesh {

// A window built from a stored description (a Qt Designer form). Beyond Qt's own properties the
// description gives, as dynamic properties:
//   on the window     "left", "top": its position on the screen; its size is the outer size,
//                     frame included; "pixelsPerInch": the resolution it was laid out at;
//   on any widget     "fontPixelHeight": the height of its font's characters in pixels.
// On a screen of another resolution the fonts and the components' positions and sizes are scaled
// in proportion when the window is created.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    // Screen resolution over the resolution the window was laid out at.
    double scaleFactor() const { return scale_; }

protected:
    // Called once the description has been loaded into the window.
    void applyStoredLayout();

    void showEvent(QShowEvent* event) override;

private:
    void fitOuterSize();

    double scale_ = 1.0;
    QSize outerSize_;
    bool outerSizeFitted_ = false;
};

}  // namespace kesh
