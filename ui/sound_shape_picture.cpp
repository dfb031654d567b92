#include "ui/sound_shape_picture.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kesh {

namespace {

QColor between(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace

QPixmap soundShapePicture(const SoundShape& shape, qreal pixelRatio, const QPalette& palette) {
    const QSize device(static_cast<int>(std::lround(kSoundPictureSize.width() * pixelRatio)),
                       static_cast<int>(std::lround(kSoundPictureSize.height() * pixelRatio)));
    const QColor base = palette.color(QPalette::ToolTipBase);
    const QColor ink = palette.color(QPalette::ToolTipText);
    QPixmap picture =
        QPixmap::fromImage(soundShapeImage(shape, device, base, ink, between(base, ink)));
    picture.setDevicePixelRatio(pixelRatio);
    return picture;
}

QImage soundShapeImage(const SoundShape& shape, QSize device, const QColor& base, const QColor& ink,
                       const QColor& zeroLine) {
    QImage image(device, base.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    image.fill(base);
    const int lanes = std::max(shape.lanes, 1);
    const int laneHeight = device.height() / lanes;
    const int reach = (laneHeight - 1) / 2;
    const int columns = std::min(shape.columns, device.width());
    const auto row = [reach](int zero, float sample) {
        return zero - static_cast<int>(std::lround(std::clamp(sample, -1.0f, 1.0f) * reach));
    };
    for (int lane = 0; lane < shape.lanes; ++lane) {
        const int zero = lane * laneHeight + reach;
        for (int x = 0; x < device.width(); ++x) image.setPixelColor(x, zero, zeroLine);
        for (int x = 0; x < columns; ++x) {
            const ShapeColumn& column = shape.at(lane, x);
            const QColor color = column.clipped ? kClippedSampleColor : ink;
            for (int y = row(zero, column.high); y <= row(zero, column.low); ++y)
                image.setPixelColor(x, y, color);
        }
    }
    return image;
}

}  // namespace kesh
