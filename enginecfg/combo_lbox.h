// The drop-down list of the property editor's combo box.
#pragma once

#include <QListWidget>

namespace vtxcfg {

class TComboLBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TComboLBox(QWidget* parent);
  // Shows the list with the focus in it.
  void Open();
  // Closes the open list, telling the combo how (9 taken, 10 as Escape);
  // nothing when it is closed.
  void Close(int code);
 signals:
  void Notify(int code);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool open_ = false;
};

}  // namespace vtxcfg
