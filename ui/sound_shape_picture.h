#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QSize>

#include "platform/sound/sound_shape.h"

namespace kesh {

// The size of a sound's picture in a tooltip, in logical pixels.
inline constexpr QSize kSoundPictureSize{240, 32};

// Samples at full scale are drawn in this colour, whatever the palette.
inline const QColor kClippedSampleColor{214, 40, 40};

// The shape drawn one column a device pixel at `pixelRatio`, each lane around its zero line, in
// the palette's tooltip colours: the samples in its text colour over its base, the zero line
// half way between them. `shape` has kSoundPictureSize's width times `pixelRatio` columns.
QPixmap soundShapePicture(const SoundShape& shape, qreal pixelRatio, const QPalette& palette);

// The same drawing at `device` pixels, for a shape of `device`'s width in columns: the samples
// in `ink` over `base` (which may be transparent), the zero line in `zero`.
QImage soundShapeImage(const SoundShape& shape, QSize device, const QColor& base, const QColor& ink,
                       const QColor& zero);

}  // namespace kesh
