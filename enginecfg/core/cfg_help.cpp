/*
 * Turns help calls into platform help requests, either against the utility's help file or against
 * another named file, and reports any request the platform did not open. ShowUtilityHelp and
 * ShowUtilityContents report failures through TellHelpNotOpened, while TryHelpFile stays silent so
 * its callers can fall back to other topics.
 */
#include "core/cfg_help.h"

#include "core/cfg_strings.h"

namespace vtxcfg {
namespace {

namespace ui = platform::ui;

ui::HelpRequest HelpRequestFor(const std::string& file, ui::HelpCommand command, int context) {
  ui::HelpRequest request;
  request.file = file;
  request.command = command;
  request.context = static_cast<uint32_t>(context);
  return request;
}

// Only HelpResult::Opened counts as success. Any other result is reported in a box before false is
// returned.
bool ShowRequest(const ui::HelpRequest& request) {
  ui::HelpResult result = ui::Current().Help(request);
  if (result == ui::HelpResult::Opened) return true;
  TellHelpNotOpened(request, result);
  return false;
}

}  // namespace

bool ShowUtilityHelp(int context) { return ShowRequest(HelpRequestFor(kHelpFile, ui::HelpCommand::Context, context)); }

bool ShowUtilityContents() { return ShowRequest(HelpRequestFor(kHelpFile, ui::HelpCommand::Finder, 0)); }

// Unlike ShowRequest, a failure here shows nothing and only returns false.
bool TryHelpFile(const std::string& file, int context) {
  return ui::Current().Help(HelpRequestFor(file, ui::HelpCommand::Context, context)) == ui::HelpResult::Opened;
}

void TellHelpNotOpened(const ui::HelpRequest& request, ui::HelpResult result) {
  const std::string page = ui::HelpPage(request);
  // NotOpened is worded as a missing viewer program; every other failing result is worded as a
  // page that is not installed.
  const std::string text = result == ui::HelpResult::NotOpened
                               ? "No program to show the help page " + page + " is set up."
                               : "The help page is not installed (" + page + ").";
  ui::ShowMessage(text, "Help", ui::Buttons::Ok, ui::Icon::Information);
}

}  // namespace vtxcfg
