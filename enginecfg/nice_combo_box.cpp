/*
 * Builds a combo box from a line edit, a popup list and, when asked for, an arrow button. The
 * edit's own notices, its text edits and the list's close codes all come out as the one Notify
 * signal. Choosing in the list writes the item's text into the edit, so the edit always holds the
 * value.
 */
#include "nice_combo_box.h"

#include "ansi_text.h"
#include "bitmap_button.h"
#include "combo_edit.h"
#include "combo_lbox.h"
#include "combo_notify.h"

namespace vtxcfg {

TNiceComboBox::TNiceComboBox(QWidget* parent, bool withArrow)
    : QWidget(parent), edit_(new TComboEdit(this)), list_(new TComboLBox(this)) {
  setObjectName("TNiceComboBox");
  // The widget is filled with the base color, so the area around the edit matches the field.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  if (withArrow) {
    arrow_ = new TBitmapButton(this, "COMBO_ARROW");
    // The list opens on press, not on release.
    connect(arrow_, &QAbstractButton::pressed, this, &TNiceComboBox::ShowDropDown);
  }
  list_->hide();
  connect(edit_, &TComboEdit::Notify, this, &TNiceComboBox::Notify);
  connect(edit_, &TComboEdit::DropDown, this, &TNiceComboBox::ShowDropDown);
  // Typing and pasting alike change the value.
  connect(edit_, &QLineEdit::textEdited, this, [this] { emit Notify(kNotifyEditChange); });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    edit_->setText(item->text());
    // The edit gets the clicked text before the list closes with kNotifySelEndOk, so whoever
    // handles the notice reads the new value.
    list_->Close(kNotifySelEndOk);
  });
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // Moving through the open list shows each item in the edit as it goes; changes made while the
    // list is hidden are ignored.
    if (item && list_->isVisible()) edit_->setText(item->text());
  });
  connect(list_, &TComboLBox::Notify, this, [this](int code) {
    // Focus goes back to the edit before the code is passed on, so the keys that follow go to the
    // edit.
    edit_->setFocus();
    emit Notify(code);
  });
}

void TNiceComboBox::AddChoice(const std::string& text) { list_->addItem(FromAnsi(text)); }

// Does nothing without an arrow or without choices. Otherwise it opens the list just below the
// widget, as wide as the widget and kDropDownHeight tall, with the item that exactly matches the
// edit's text selected.
void TNiceComboBox::ShowDropDown() {
  if (!arrow_ || list_->count() == 0) return;
  QPoint below = mapToGlobal(QPoint(0, height()));
  list_->setGeometry(below.x(), below.y(), width(), kDropDownHeight);
  auto found = list_->findItems(edit_->text(), Qt::MatchExactly);
  if (!found.isEmpty()) list_->setCurrentItem(found.front());
  list_->Open();
}

void TNiceComboBox::resizeEvent(QResizeEvent*) {
  // The arrow is square, as wide as the widget is high; the edit takes the rest of the width.
  int arrowWidth = arrow_ ? height() : 0;
  edit_->setGeometry(0, 0, width() - arrowWidth, height());
  if (arrow_) arrow_->setGeometry(width() - arrowWidth, 0, arrowWidth, height());
}

}  // namespace vtxcfg

#include "moc_nice_combo_box.cpp"
