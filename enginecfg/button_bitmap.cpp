#include "button_bitmap.h"

#include <QBrush>
#include <QPainter>
#include <stdexcept>

namespace vtxcfg {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr int kSide = 16;  // each image is 16 x 16

// A glyph: rows of '#' (black) on 16 x 16, at its place in the up image.
using Glyph = const char* const[kSide];

constexpr Glyph kArrowGlyph = {
    "", "", "", "", "", "",
    "    #######",
    "     #####",
    "      ###",
    "       #",
    "", "", "", "", "", "",
};

constexpr Glyph kDotsGlyph = {
    "", "", "", "", "", "", "", "", "",
    "   ##  ##  ##",
    "   ##  ##  ##",
    "", "", "", "", "",
};

// One button image at column `left`: raised (white light top-left, shadow
// and black edge bottom-right) or pressed (shadow and black top-left, the
// glyph one pixel down and right).
void DrawButton(QImage& image, int left, bool pressed, const Glyph& glyph) {
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      QRgb c = kBitmapFace;
      if (pressed) {
        if (x == 0 || y == 0) c = kBlack;
        else if (x == 1 || y == 1) c = kBitmapShadow;
        else if (x == kSide - 1 || y == kSide - 1) c = kWhite;
      } else {
        if (x == kSide - 1 || y == kSide - 1) c = kBlack;
        else if (x == 0 || y == 0) c = kWhite;
        else if (x == kSide - 2 || y == kSide - 2) c = kBitmapShadow;
      }
      image.setPixel(left + x, y, c);
    }
  const int shift = pressed ? 1 : 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; glyph[y][x] != '\0'; ++x)
      if (glyph[y][x] == '#') image.setPixel(left + x + shift, y + shift, kBlack);
}

// The resource bitmaps by name; a null image for an unknown name.
QImage LoadResourceBitmap(const std::string& resource) {
  const Glyph* glyph = resource == "COMBO_ARROW" ? &kArrowGlyph : resource == "DOTS_BUTTON" ? &kDotsGlyph : nullptr;
  if (glyph == nullptr) return {};
  QImage image(2 * kSide, kSide, QImage::Format_RGB32);
  DrawButton(image, 0, false, *glyph);
  DrawButton(image, kSide, true, *glyph);
  return image;
}

}  // namespace

TButtonBitmap::TButtonBitmap(const std::string& resource, const QPalette& system) {
  image_ = LoadResourceBitmap(resource);
  if (image_.isNull()) throw std::runtime_error("bitmap");
  const QRgb face = system.color(QPalette::Button).rgb();
  const QRgb shadow = system.color(QPalette::Dark).rgb();
  if (face == kBitmapFace && shadow == kBitmapShadow) return;
  QImage faced;
  ColorChange(faced, image_, face, kBitmapFace, image_.width(), image_.height());
  ColorChange(image_, faced, shadow, kBitmapShadow, faced.width(), faced.height());
}

void ColorChange(QImage& dest, const QImage& src, QRgb newColour, QRgb oldColour, int width, int height) {
  const QImage part = src.copy(0, 0, width, height).convertToFormat(QImage::Format_RGB32);
  // The mask is set where the source has the old colour.
  const QImage mask = part.createMaskFromColor(oldColour, Qt::MaskInColor);
  dest = part;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (mask.pixelIndex(x, y) == 1) dest.setPixel(x, y, newColour);
}

void TransparentBlt(QPainter& dest, int x, int y, const QImage& src, int srcX, int srcY, int width, int height,
                    QRgb transparent, const QBrush* background) {
  QImage part = src.copy(srcX, srcY, width, height).convertToFormat(QImage::Format_ARGB32);
  const QImage mask = part.createMaskFromColor(transparent | 0xFF000000u, Qt::MaskInColor);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (mask.pixelIndex(col, row) == 1) part.setPixel(col, row, 0x00000000u);
  if (background != nullptr) dest.fillRect(x, y, width, height, *background);
  dest.drawImage(x, y, part);
}

}  // namespace vtxcfg
