/*
 * Decides what the property editor offers for a parameter and which help topic a page opens.
 * ChoicesFor maps a parameter name to a fixed list, a browse flag or nothing; for LANGDRIVER it
 * also uses the node path. The help functions read the alias type or the driver's help file from
 * the config model. They try a driver's own help first and fall back to topics of the utility's
 * help.
 */
#include "core/cfg_rules.h"

#include "core/cfg_help.h"
#include "core/cfg_strings.h"
#include "core/config_model.h"
#include "platform/text.h"

namespace vtxcfg {
namespace {

// Goes through PathEqual, so the match ignores case but needs equal lengths.
bool Is(const std::string& a, const char* b) { return PathEqual(a, b); }

// The shared help file of the server drivers: its context, or 0.
int ServerHelpContext(const std::string& helpFile) {
  if (Is(helpFile, "CNDORA32.HLP")) return 102;
  if (Is(helpFile, "CNDKRN32.HLP")) return 101;
  if (Is(helpFile, "CNDSYB32.HLP")) return 103;
  if (Is(helpFile, "CNDMSS32.HLP")) return 104;
  return 0;
}

}  // namespace

// The name is tested against the rules in order, and the first match wins. A name with no rule
// returns an empty ParamChoices: no list and no browse.
ParamChoices ChoicesFor(const std::string& path, const std::string& name) {
  ParamChoices c;
  auto list = [&](std::vector<std::string> items) {
    c.hasList = true;
    c.choices = std::move(items);
  };
  static const char* kTrueFalse[] = {"LOCAL SHARE", "AUTO ODBC", "BLOB EDIT LOGGING", "FOURDIGITYEAR",
                                     "YEARBIASED", "LEADINGZEROM", "LEADINGZEROD", "LEADINGZERON",
                                     "TWELVEHOUR", "SECONDS", "MILSECONDS", "STRICTINTEGRTY",
                                     "ENABLE SCHEMA CACHE"};
  for (const char* n : kTrueFalse)
    if (Is(name, n)) {
      list({"TRUE", "FALSE"});
      return c;
    }
  if (Is(name, "OPEN MODE")) list({"READ/WRITE", "READ ONLY", " "});
  else if (Is(name, "VENDOR INIT")) list({"ORA6WIN.DLL", "ORA7WIN.DLL", "ORANT71.DLL", " "});
  else if (Is(name, "NET PROTOCOL"))
    list({"3270", "APPC", "ASYNC", "DECNET", "NAMED PIPES", "NETBIOS", "SPX/IPX", "TCP/IP", "VINES", "TNS", " "});
  else if (Is(name, "SQLQRYMODE")) list({"LOCAL", "SERVER", " "});
  else if (Is(name, "DEFAULT DRIVER")) list({"TESSALY", "DBASE", "ASCIIDRV"});
  else if (Is(name, "SQLPASSTHRU MODE")) list({"NOT SHARED", "SHARED AUTOCOMMIT", "SHARED NOAUTOCOMMIT"});
  else if (Is(name, "NET DIR")) c.browse = true;
  else if (Is(name, "LANGDRIVER") && LanguageDrivers().loaded) {
    // Room for every driver of the list, not a fixed part of it.
    bool dbaseOnly = Is(path, "\\DRIVERS\\DBASE\\INIT");
    // A dBASE INIT node lists only drivers whose valueB is 2; every other path lists them all.
    // When no driver qualifies, hasList stays false.
    std::vector<std::string> items;
    items.reserve(LanguageDrivers().drivers.size());
    for (const LangDriverInfo& d : LanguageDrivers().drivers)
      if (!dbaseOnly || d.valueB == 2) items.push_back(d.description);
    if (!items.empty()) list(std::move(items));
  }
  return c;
}

void ShowFixedPageHelp(int context) { ShowUtilityHelp(context); }

// Cases are taken in order. No loaded config or no alias gives topic 8, STANDARD gives 22, and an
// ODBC_ type prefix in any case gives 23. Help file OXODBC32.HLP gives 58 then 8, a server driver
// opens CNDGEN32.HLP at its context, and any other help file is tried at 8. Each failed attempt
// ends at the utility's topic 8.
void ShowAliasPageHelp(bool loaded, const std::string& alias) {
  if (!loaded || alias.empty()) {
    ShowUtilityHelp(8);
    return;
  }
  std::string type;
  GetAliasType(alias, type);
  if (Is(type, "STANDARD")) {
    ShowUtilityHelp(22);
    return;
  }
  if (platform::AnsiUpper(type).rfind("ODBC_", 0) == 0) {
    ShowUtilityHelp(23);
    return;
  }
  std::string helpFile;
  GetDriverHelpFile(type, helpFile);
  if (Is(helpFile, "OXODBC32.HLP")) {
    // The ODBC topic, then the alias topic over it; one box is enough when
    // the pages are missing.
    if (ShowUtilityHelp(58)) ShowUtilityHelp(8);
    return;
  }
  // For example, a help file "cndora32.hlp" matches case-insensitively, and CNDGEN32.HLP is opened
  // at context 102.
  if (int context = ServerHelpContext(helpFile)) {
    if (!TryHelpFile("CNDGEN32.HLP", context)) ShowUtilityHelp(8);
    return;
  }
  if (helpFile.empty() || !TryHelpFile(helpFile, 8)) ShowUtilityHelp(8);
}

// The fallback topic depends on the driver: 14 for TESSALY, 15 for DBASE, 9 otherwise. A driver's
// own help file is tried at context 2 here, not 8.
void ShowDriverPageHelp(const std::string& driver) {
  auto fallback = [&] { ShowUtilityHelp(Is(driver, "TESSALY") ? 14 : Is(driver, "DBASE") ? 15 : 9); };
  if (platform::AnsiUpper(driver).rfind("ODBC_", 0) == 0) {
    ShowUtilityHelp(58);
    return;
  }
  std::string helpFile;
  GetDriverHelpFile(driver, helpFile);
  if (int context = ServerHelpContext(helpFile)) {
    if (!TryHelpFile("CNDGEN32.HLP", context)) fallback();
    return;
  }
  if (helpFile.empty() || !TryHelpFile(helpFile, 2)) fallback();
}

}  // namespace vtxcfg
