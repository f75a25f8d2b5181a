#include "combo_lbox.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "combo_notify.h"

namespace vtxcfg {

TComboLBox::TComboLBox(QWidget* parent) : QListWidget(parent) {
  setObjectName("TComboLBox");
  setWindowFlags(Qt::Popup);
}

void TComboLBox::Open() {
  open_ = true;
  show();
  setFocus();
}

void TComboLBox::Close(int code) {
  if (!open_) return;
  open_ = false;
  hide();
  emit Notify(code);
}

void TComboLBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    Close(event->key() == Qt::Key_Escape ? kNotifySelEndCancel : kNotifySelEndOk);
    return;
  }
  QListWidget::keyPressEvent(event);
}

// A list closed by losing the focus (a click elsewhere, another window)
// ends like Escape: the text it put into the edit is kept and committed.
void TComboLBox::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  Close(kNotifySelEndCancel);
}

// A press outside the open list comes to the list itself (it holds the
// mouse), not to its viewport: there the list loses the focus.
bool TComboLBox::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      !rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
    Close(kNotifySelEndCancel);
    return true;
  }
  return QListWidget::event(event);
}

void TComboLBox::hideEvent(QHideEvent* event) {
  QListWidget::hideEvent(event);
  Close(kNotifySelEndCancel);
}

}  // namespace vtxcfg

#include "moc_combo_lbox.cpp"
