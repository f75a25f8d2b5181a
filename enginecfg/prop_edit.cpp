/*
 * Edits one property row in place. It shows a combo box holding the row's value and choices, with
 * a "..." button if the row can be browsed. Text goes back into the row as Windows-1252 through
 * StoreText. Commits and moves are asked of the PropertiesWindow by the row id taken when the
 * editor was built, through PostCommit and PostLeave, not carried out here.
 */
#include "prop_edit.h"

#include <filesystem>

#include "ansi_text.h"
#include "bitmap_button.h"
#include "combo_edit.h"
#include "combo_notify.h"
#include "core/cfg_strings.h"
#include "nice_combo_box.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "prop.h"
#include "properties_window.h"

namespace vtxcfg {

TPropEdit::TPropEdit(PropertiesWindow* list, TProp* row)
    : QWidget(list), list_(list), row_(row), rowId_(row->id()) {
  setObjectName("TPropEdit");
  const auto& choices = row->Choices();
  if (row->Browse()) {
    dots_ = new TBitmapButton(this, "DOTS_BUTTON");
    connect(dots_, &QAbstractButton::clicked, this, &TPropEdit::Browse);
  }
  // The combo gets an arrow only when the row has choices.
  combo_ = new TNiceComboBox(this, !choices.empty());
  combo_->Edit()->setFont(list->font());
  combo_->Edit()->setText(FromAnsi(row->value()));
  for (const std::string& c : choices) combo_->AddChoice(c);
  // The whole value is selected, so typing replaces it.
  combo_->Edit()->selectAll();
  connect(combo_, &TNiceComboBox::Notify, this, &TPropEdit::OnNotify);
}

void TPropEdit::resizeEvent(QResizeEvent*) {
  // The "..." button is one image of its bitmap wide.
  int dotsWidth = dots_ ? dots_->sizeHint().width() : 0;
  combo_->setGeometry(0, 0, width() - dotsWidth, height());
  if (dots_) dots_->setGeometry(width() - dotsWidth, 0, dotsWidth, height());
}

void TPropEdit::StoreText() { row_->SetShown(ToAnsi(combo_->Edit()->text())); }

// Choosing from the list or pressing Escape marks the row changed, stores the text and asks for a
// commit. Typing only marks and stores. Up or Down store the text only if the row has changed,
// then ask to leave the row in that direction.
void TPropEdit::OnNotify(int code) {
  switch (code) {
    case kNotifySelEndOk:
      row_->SetChanged(true);
      StoreText();
      list_->PostCommit(rowId_);
      break;
    case kNotifySelEndCancel:
      // Escape keeps, and commits, the text shown.
      combo_->Edit()->selectAll();
      row_->SetChanged(true);
      StoreText();
      list_->PostCommit(rowId_);
      break;
    case kNotifyEditChange:
      row_->SetChanged(true);
      StoreText();
      break;
    case kNotifyUp:
    case kNotifyDown:
      if (row_->changed()) StoreText();
      list_->PostLeave(rowId_, code == kNotifyUp);
      break;
    default: break;
  }
}

// A canceled dialog changes nothing. If a file is accepted, the directory holding it, not the file
// itself, becomes the value and is committed at once.
void TPropEdit::Browse() {
  platform::ui::FileDialogRequest request;
  request.title = CfgString(1071);
  request.filter = CfgString(1070);
  request.defaultExt = "NET";
  request.fileName = platform::Cp1252ToUtf8(row_->value());
  platform::ui::FileDialogResult result = platform::ui::Current().FileDialog(request);
  if (!result.accepted) return;
  // The chosen name comes back as UTF-8. StoreText converts the edit's text to Windows-1252 before
  // it reaches the row.
  std::string dir = std::filesystem::path(result.fileName).parent_path().string();
  combo_->Edit()->setText(QString::fromStdString(dir));
  row_->SetChanged(true);
  StoreText();
  list_->PostCommit(rowId_);
}

}  // namespace vtxcfg

#include "moc_prop_edit.cpp"
