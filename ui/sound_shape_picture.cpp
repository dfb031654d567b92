/*
 * Draws a sound's shape into an image in device pixels, lane below lane: first the zero line, then
 * in each drawn column a vertical stroke from its highest to its lowest sample. The tooltip's
 * picture adds a caption when only part of the sound was read, and is given its pixel ratio last;
 * the bare lanes can be had directly, in colours the caller picks.
 */
#include "ui/sound_shape_picture.h"

#include <QImage>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kesh {

namespace {

QColor between(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace

QString partialCaption(double seconds) {
    if (seconds < 60) return QStringLiteral("first %1 s only").arg(seconds, 0, 'f', 1);
    // Cut, not rounded: 125.9 becomes 125 and so 2:05.
    const auto whole = static_cast<long long>(seconds);
    return QStringLiteral("first %1:%2 only")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QPixmap soundShapePicture(const SoundShape& shape, qreal pixelRatio, const QPalette& palette) {
    const QSize device(static_cast<int>(std::lround(kSoundPictureSize.width() * pixelRatio)),
                       static_cast<int>(std::lround(kSoundPictureSize.height() * pixelRatio)));
    const QColor base = palette.color(QPalette::ToolTipBase);
    const QColor ink = palette.color(QPalette::ToolTipText);
    QImage image = soundShapeImage(shape, device, base, ink, between(base, ink));
    if (shape.partial) {
        // Says how much of the sound it shows, at its top right, on the tooltip's base.
        QPainter painter(&image);
        QFont font = QToolTip::font();
        // The image still has a ratio of 1, so the painter counts device pixels and the font is
        // scaled here: 10 * 1.25 rounds to 13.
        font.setPixelSize(std::max(8, static_cast<int>(std::lround(10 * pixelRatio))));
        painter.setFont(font);
        const QString caption = partialCaption(shape.drawnSeconds);
        QRect box = painter.fontMetrics().boundingRect(caption).adjusted(-2, 0, 2, 0);
        box.moveTopRight(QPoint(device.width() - 1, 0));
        painter.fillRect(box, base);
        painter.setPen(ink);
        painter.drawText(box, Qt::AlignCenter, caption);
    }
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(pixelRatio);
    return picture;
}

QImage soundShapeImage(const SoundShape& shape, QSize device, const QColor& base, const QColor& ink,
                       const QColor& zeroLine) {
    QImage image(device, base.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    image.fill(base);
    // In 32 pixels two lanes get 16 each and a reach of 7: zero lines at rows 7 and 23, samples
    // within rows 0 to 14 and 16 to 30. The minimum of 1 avoids dividing by zero for a shape
    // without lanes.
    const int lanes = std::max(shape.lanes, 1);
    const int laneHeight = device.height() / lanes;
    const int reach = (laneHeight - 1) / 2;
    // Where only part of the sound was read, the rest of its length is a dotted zero line.
    const int drawn = shape.partial ? std::min(shape.drawnColumns, device.width()) : device.width();
    const int columns = std::min(shape.columns, drawn);
    // Rows count downwards, so a positive sample is subtracted; the clamp keeps an overshoot out
    // of the next lane.
    const auto row = [reach](int zero, float sample) {
        return zero - static_cast<int>(std::lround(std::clamp(sample, -1.0f, 1.0f) * reach));
    };
    for (int lane = 0; lane < shape.lanes; ++lane) {
        const int zero = lane * laneHeight + reach;
        for (int x = 0; x < device.width(); ++x)
            if (x < drawn || x % 3 == 0) image.setPixelColor(x, zero, zeroLine);
        for (int x = 0; x < columns; ++x) {
            const ShapeColumn& column = shape.at(lane, x);
            const QColor color = column.clipped ? kClippedSampleColor : ink;
            // Both ends are included, so a column whose high and low are equal still paints one
            // pixel.
            for (int y = row(zero, column.high); y <= row(zero, column.low); ++y)
                image.setPixelColor(x, y, color);
        }
    }
    return image;
}

}  // namespace kesh
