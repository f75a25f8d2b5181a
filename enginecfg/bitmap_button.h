// A button of the property editor drawn from a resource bitmap of two
// images, up and pressed ("COMBO_ARROW", "DOTS_BUTTON"): the combo box's
// drop-down arrow and the browse button. It takes no focus, and follows the
// system's button colours.
#pragma once

#include <QAbstractButton>
#include <memory>
#include <string>

namespace vtxcfg {

class TButtonBitmap;

class TBitmapButton : public QAbstractButton {
  Q_OBJECT
 public:
  TBitmapButton(QWidget* parent, std::string resource);
  ~TBitmapButton() override;
  // One image: half the bitmap's width, its height.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::string resource_;
  std::unique_ptr<TButtonBitmap> bitmap_;
};

}  // namespace vtxcfg
