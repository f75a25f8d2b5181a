// Help of the utility: "VTXCFG32.HLP" opened at a topic (its pages are the
// folder VTXCFG32 beside the program, a topic the element of its number in
// index.html). A help request that cannot be opened is told in a box
// captioned "Help", never dropped in silence.
#pragma once

#include <string>

#include "platform/ui.h"

namespace vtxcfg {

// "VTXCFG32.HLP" at `context` (HELP_CONTEXT); true when it opened.
bool ShowUtilityHelp(int context);
// Its contents (HELP_FINDER); true when they opened.
bool ShowUtilityContents();
// Another help file at `context`, without a box: the caller falls back to
// the utility's own help when it does not open.
bool TryHelpFile(const std::string& file, int context);

// The box for a request that did not open: "The help page is not installed
// (FILE)." or "No program to show the help page FILE is set up.".
void TellHelpNotOpened(const platform::ui::HelpRequest& request, platform::ui::HelpResult result);

}  // namespace vtxcfg
