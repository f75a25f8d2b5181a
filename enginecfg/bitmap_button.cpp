#include "bitmap_button.h"

#include <QEvent>
#include <QPainter>

#include "button_bitmap.h"

namespace vtxcfg {

TBitmapButton::TBitmapButton(QWidget* parent, std::string resource)
    : QAbstractButton(parent), resource_(std::move(resource)),
      bitmap_(std::make_unique<TButtonBitmap>(resource_, palette())) {
  setObjectName(QString::fromStdString(resource_));
  setFocusPolicy(Qt::NoFocus);
}

TBitmapButton::~TBitmapButton() = default;

QSize TBitmapButton::sizeHint() const {
  return QSize(bitmap_->Image().width() / 2, bitmap_->Image().height());
}

void TBitmapButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // New system colours recolour the bitmap from its resource again.
  if (event->type() == QEvent::PaletteChange) {
    bitmap_ = std::make_unique<TButtonBitmap>(resource_, palette());
    update();
  }
}

// The up or the pressed image, stretched pixel for pixel over the button.
void TBitmapButton::paintEvent(QPaintEvent*) {
  const QImage& image = bitmap_->Image();
  const int half = image.width() / 2;
  const QImage state = image.copy(isDown() ? half : 0, 0, half, image.height())
                           .scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QPainter painter(this);
  // The bitmaps cover the whole button: no colour of theirs is left out.
  TransparentBlt(painter, 0, 0, state, 0, 0, state.width(), state.height(), qRgb(255, 0, 255), nullptr);
}

}  // namespace vtxcfg

#include "moc_bitmap_button.cpp"
