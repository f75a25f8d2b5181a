// The drawing helpers of the property editor's buttons.
//
// The resource bitmaps "COMBO_ARROW" and "DOTS_BUTTON" are our pixel art in
// the classic button colours (face 0xC0C0C0, shadow 0x808080, white light,
// black edge), the up image and the pressed image side by side. A
// TButtonBitmap loads one and recolours its face and shadow to the
// system's button colours; TransparentBlt draws a part of a picture leaving
// out one colour.
#pragma once

#include <QImage>
#include <QPalette>
#include <string>

class QBrush;
class QPainter;

namespace vtxcfg {

inline constexpr QRgb kBitmapFace = 0xFFC0C0C0;
inline constexpr QRgb kBitmapShadow = 0xFF808080;

class TButtonBitmap {
 public:
  // Loads the resource bitmap `resource`; throws std::runtime_error("bitmap")
  // when there is none. The face and shadow take the palette's Button and
  // Dark colours when those are not the classic ones.
  TButtonBitmap(const std::string& resource, const QPalette& system);
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

// `dest` becomes the top-left `width` x `height` of `src` with every pixel
// of `oldColour` painted in `newColour`.
void ColorChange(QImage& dest, const QImage& src, QRgb newColour, QRgb oldColour, int width, int height);

// Draws the `width` x `height` part of `src` at (srcX, srcY) to (x, y) of
// `dest`. Where the source has `transparent` the destination stays, or
// `background` is painted when given.
void TransparentBlt(QPainter& dest, int x, int y, const QImage& src, int srcX, int srcY, int width, int height,
                    QRgb transparent, const QBrush* background);

}  // namespace vtxcfg
