#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "platform/sound/sound_shape.h"

namespace kesh {

// The size of a sound's picture in a tooltip, in logical pixels.
inline constexpr QSize kSoundPictureSize{240, 32};

// Samples at full scale are drawn in this colour, whatever the palette.
inline const QColor kClippedSampleColor{214, 40, 40};

// What a picture drawn from the first `seconds` of its sound says of itself: "first 12.5 s only".
QString partialCaption(double seconds);

// The shape drawn one column a device pixel at `pixelRatio`, each lane around its zero line, in
// the palette's tooltip colours: the samples in its text colour over its base, the zero line
// half way between them. `shape` has kSoundPictureSize's width times `pixelRatio` columns. A
// shape drawn from part of its sound has the rest of its length as a dotted zero line and a
// caption that says how much it shows.
QPixmap soundShapePicture(const SoundShape& shape, qreal pixelRatio, const QPalette& palette);

// The lanes of that drawing, with no caption, at `device` pixels, for a shape of `device`'s width
// in columns: the samples in `ink` over `base` (which may be transparent), the zero line in
// `zero`.
QImage soundShapeImage(const SoundShape& shape, QSize device, const QColor& base, const QColor& ink,
                       const QColor& zero);

}  // namespace kesh
