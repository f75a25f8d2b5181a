// TMain's Search, Locate and Find Next commands and the inventory table's
// record filter (the commands are connected with the others in
// tmain_commands.cpp).
#include "tmain.h"
#include "tmyedit.h"
#include "tmylocate.h"
#include "tmysearch.h"

namespace keldro {

void TMain::CreateSearchWindows() {
  MyTable.SetOnFilter([this](grid::TixTable&) { return MyTableFilter(); });

  MyLocateDialog = new TMyLocateDialog(this);
  MyLocateDialog->SetDataSource(&MyDataSource);
}

TMySearch& TMain::SearchWindow() {
  if (!searchWindow_) {
    searchWindow_ = new TMySearch(MyTable, this);
    searchWindow_->OnEnableEndSearch = [this] { EnableEndSearch(); };
    searchWindow_->OnEndSearch = [this] { DoEndSearch(); };
    searchWindow_->OnReopenTable = [this] {
      MyTable.Close();
      MyTable.Open();
      SetViewerOptions();
    };
    searchWindow_->PickList = [this](int list) { return RecordEditor().PickListItems(list); };
  }
  return *searchWindow_;
}

// With no query applied (the search state set without one), every record
// passes: a table never shows nothing for want of a query.
bool TMain::MyTableFilter() {
  return !SearchActive || !searchWindow_ || searchWindow_->AppliedItems().empty() || searchWindow_->BuildFilter();
}

void TMain::DoSearch() {
  if (terminated_) return;
  TMySearch& search = SearchWindow();
  search.Screen = screen_;
  search.exec();
  DisplayCount();
}

void TMain::DoLocate() {
  MyLocateDialog->Screen = screen_;
  MyLocateDialog->Execute();
}

void TMain::DoLocateNext() {
  MyLocateDialog->Screen = screen_;
  MyLocateDialog->FindNext();
}

}  // namespace keldro
