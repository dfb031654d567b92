#pragma once

#include <QImage>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <optional>

#include "platform/sound/sound_shape.h"

namespace kesh {

// The readout right of the player: its text (where the loaded sound is) over the sound's shape,
// the part already played set apart and a line at the position. A press or a drag on it asks to
// go to the point under the pointer. For a moment it can show another text in place of its own
// (the volume): painted only, so that its text, and with it its accessible name, stay the
// position's.
class ReadoutLabel : public QLabel {
    Q_OBJECT
public:
    explicit ReadoutLabel(QWidget* parent = nullptr);

    // The shape drawn behind the text, one column a device pixel of the label's width; none
    // draws none.
    void setShape(std::optional<SoundShape> shape);
    bool hasShape() const { return shape_.has_value(); }
    // The columns a shape has to have for the label as it is now.
    int shapeColumns() const;
    // Where the position is, 0 to 1 of the sound; none draws no playhead.
    void setPlayhead(std::optional<double> fraction);
    std::optional<double> playhead() const { return playhead_; }
    // Shows `text` in place of the label's own for a moment.
    void showForAMoment(const QString& text);
    QString momentText() const { return moment_; }

signals:
    // The user pressed or dragged at `fraction` (0 to 1) of the label's width.
    void pointChosen(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawShape();
    int playheadColumn() const;
    void choosePointAt(int x);

    std::optional<SoundShape> shape_;
    // The shape at the label's size in device pixels: as it is, and as the played part is drawn.
    QImage unplayed_;
    QImage played_;
    std::optional<double> playhead_;
    QString moment_;
    QTimer momentTimer_;
};

}  // namespace kesh
