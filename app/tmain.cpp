/*
 * Implements the main window of the inventory viewer: it builds its widgets and menus in code,
 * loads settings, opens a dBase item table and shows it in a grid with a record count. The
 * constructor runs CreateComponents, CreateMenus and FormCreate in that order, and starting_ holds
 * back the record count until construction ends. Showing, activating and closing the window funnel
 * into FormShow, FormActivate and FormClose. Opening a file goes DoOpen, OpenSaveFile,
 * SwitchTable: MyCheckTable probes the file, MyTable gets its sort index, and on failure the
 * window falls back to natural order or the previous table. Settings drive the layout mode, grid
 * options, formats and recent files, and the record editor and report window are built on first
 * use.
 */
#include "tmain.h"

#include <algorithm>
#include <system_error>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "core/backup_restore.h"
#include "core/item_fields.h"
#include "core/old_databases.h"
#include "core/sort_levels.h"
#include "orbex32.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "reports/report_file.h"
#include "reports/tmyreport.h"
#include "speed_icons.h"
#include "tmyedit.h"
#include "tmysearch.h"
#include "tmyeditbox.h"
#include "ui_utilities.h"

namespace fs = std::filesystem;
namespace ui = platform::ui;
using framework::EDatabaseError;

namespace keldro {

namespace {

// The database used when the settings name none, or name a file that no longer exists; it is
// looked up in the program directory regardless of case.
constexpr std::string_view kMasterFileName = "MASTER.DBF";
// One height for the navigator in all three button-bar modes.
constexpr int kNavigatorHeight = 25;

// Passes the length explicitly, so the view needs no terminating zero.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The object name doubles as the key for the icon table, so it must match a row there.
QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setIcon(SpeedButtonIcon(name));
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// --------------------------------------------------------------------- TMain

TMain::TMain(StartOptions options) : options_(std::move(options)) {
  // Object names identify the window and its parts in styling and lookup.
  setObjectName("Main");
  MyTable.Name = "MyTable";
  MyTable.SetTableType(framework::ttDBase);
  // The combo entries name the combo boxes by the object names CreateComponents gives them.
  MyTable.SetControlType({"WARRANTY;CheckBox;Yes;No", "BRAND;Combo;MyComboBrand", "LOCATION;Combo;MyComboLocation",
                          "OWNER;Combo;MyComboOwner", "CATEGORY;Combo;MyComboCategory",
                          "BOUGHTFROM;Combo;MyComboBought"});
  MyDataSource.Name = "MyDataSource";
  MyDataSource.SetDataSet(&MyTable);
  // MyCheckTable is the probe for headers, field names and in-use tests; being read-only, it
  // leaves files alone.
  MyCheckTable.Name = "MyCheckTable";
  MyCheckTable.SetTableType(framework::ttDBase);
  MyCheckTable.SetReadOnly(true);
  // MyCreateTable is used only to write a new, empty item table.
  MyCreateTable.Name = "MyCreateTable";
  MyCreateTable.SetTableType(framework::ttDBase);
  // Order matters: CreateMenus connects signals of buttons made here, and FormCreate checks menu
  // items and positions the widgets.
  CreateComponents();
  CreateMenus();
  FormCreate();
  // The record editor and the Search window are made when first used:
  // building their widgets would delay the first paint.
  if (!terminated_) CreateSearchWindows();
  // Cleared only now, so every DisplayCount during construction merely set countPending_.
  starting_ = false;
  // The count is in the first paint: made here, before the window shows,
  // in any order (without a search the engine knows it from the index's
  // stamp, or reads the deletion flags once).
  if (countPending_) DisplayCount();
}

// Destruction runs in dependency order, since the children would otherwise be deleted by QObject
// after the table they use.
TMain::~TMain() {
  // The editor and the search hold on to the table: they go first.
  MyTable.SetOnFilter(nullptr);
  delete searchWindow_;
  searchWindow_ = nullptr;
  delete recordEditor_;
  recordEditor_ = nullptr;
  // The data source goes before the table it watches, the grid and its
  // combo boxes before the data source.
  MyDataSource.SetDataSet(nullptr);
  // The combo boxes go before the grid that shows them.
  for (grid::TixDBComboBox* c : PickListCombos()) delete c;
  delete ViewerGrid;
}

// FormShow fills combos[i] from kPickListFiles[i], so this order must follow that array's order,
// not the creation order.
std::array<grid::TixDBComboBox*, 5> TMain::PickListCombos() const {
  return {MyComboBrand, MyComboLocation, MyComboBought, MyComboCategory, MyComboOwner};
}

int TMain::ClientWidth() const { return width(); }
// The central area is the window height less the menu bar's preferred height.
int TMain::ClientHeight() const { return height() - menuBar()->sizeHint().height(); }

// Creates every child at fixed design coordinates; SetButtonBar and FormResize later move most of
// them to fit the mode and size.
void TMain::CreateComponents() {
  auto* client = new QWidget(this);
  client->setObjectName("Client");
  client->setAutoFillBackground(true);
  setCentralWidget(client);

  auto bevel = [client](const char* name) {
    auto* f = new QFrame(client);
    f->setObjectName(name);
    f->setProperty("bevel", true);
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Sunken);
    return f;
  };
  ViewerBevel = bevel("ViewerBevel");
  Bevel2 = bevel("Bevel2");
  Bevel3 = bevel("Bevel3");
  Bevel4 = bevel("Bevel4");
  // Bevel2 frames the lettered buttons, Bevel3 the navigator area, and Bevel4 is a 2-pixel rule
  // under the navigator title.
  Bevel2->setGeometry(4, 4, 388, 78);
  Bevel3->setGeometry(396, 4, 232, 78);
  Bevel4->setGeometry(400, 40, 224, 2);

  SpeedPanel = new QFrame(client);
  SpeedPanel->setObjectName("SpeedPanel");
  SpeedPanel->setFrameShape(QFrame::StyledPanel);
  SpeedPanel->setFrameShadow(QFrame::Raised);
  struct Speed {
    QToolButton** member;
    const char* name;
    const char* hint;
  } speeds[] = {
      {&SpeedNew, "SpeedNew", "New Database"},
      {&SpeedOpen, "SpeedOpen", "Open Database"},
      {&SpeedAdd, "SpeedAdd", "Add Record"},
      {&SpeedEdit, "SpeedEdit", "Edit Record"},
      {&SpeedCopy, "SpeedCopy", "Copy Record"},
      {&SpeedDelete, "SpeedDelete", "Delete Record"},
      {&SpeedImport, "SpeedImport", "Import Records"},
      {&SpeedExport, "SpeedExport", "Export Records"},
      {&SpeedSearch, "SpeedSearch", "Search Records"},
      {&SpeedEndSearch, "SpeedEndSearch", "End Search"},
      {&SpeedLocate, "SpeedLocate", "Locate Record"},
      {&SpeedLocateNext, "SpeedLocateNext", "Locate Next Record"},
      {&SpeedReports, "SpeedReports", "Reports"},
      {&SpeedViewer, "SpeedViewer", "Viewer Configuration"},
      {&SpeedSortOrder, "SpeedSortOrder", "Set Sorting Order"},
      {&SpeedColor, "SpeedColor", "Color Setup"},
      {&SpeedHelp, "SpeedHelp", "Help"},
  };
  // Buttons step 24 pixels from x 4, so the 17th starts at 388 and the row ends at 412.
  int x = 4;
  for (const Speed& s : speeds) {
    *s.member = MakeToolButton(SpeedPanel, s.name, QString::fromUtf8(s.hint));
    (*s.member)->setGeometry(x, 4, 24, 24);
    x += 24;
  }

  struct Lettered {
    QPushButton** member;
    const char* name;
    const char* caption;
  } lettered[] = {
      {&AddButton, "AddButton", "&Add"},         {&EditButton, "EditButton", "&Edit"},
      {&CopyButton, "CopyButton", "&Copy"},      {&DeleteButton, "DeleteButton", "&Delete"},
      {&SearchButton, "SearchButton", "&Search"}, {&EndSearchButton, "EndSearchButton", "E&nd Srch"},
      {&ReportButton, "ReportButton", "&Reports"}, {&ViewerButton, "ViewerButton", "&Viewer"},
      {&HelpButton, "HelpButton", "He&lp"},      {&ButtonExit, "ButtonExit", "E&xit"},
  };
  // Five per row: the seventh entry, End Search (i 6), lands in column 1, row 1, at x 86, y 46.
  for (size_t i = 0; i < std::size(lettered); ++i) {
    auto* b = new QPushButton(QString::fromUtf8(lettered[i].caption), client);
    b->setObjectName(lettered[i].name);
    b->setGeometry(10 + static_cast<int>(i % 5) * 76, 12 + static_cast<int>(i / 5) * 34, 72, 27);
    *lettered[i].member = b;
  }
  // Closing goes through closeEvent, which saves the settings.
  connect(ButtonExit, &QPushButton::clicked, this, &QWidget::close);

  auto label = [client](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), client);
    l->setObjectName(name);
    return l;
  };
  ViewerLabel = label("ViewerLabel", "Inventory Viewer");
  QFont big = ViewerLabel->font();
  big.setPointSize(14);
  big.setBold(true);
  ViewerLabel->setFont(big);
  ViewerLabel->setAutoFillBackground(true);
  // Sizes the title to its bold text so that later centring knows its width.
  ViewerLabel->adjustSize();
  NavigatorLabel = label("NavigatorLabel", "Navigation Controls");
  NavigatorLabel->setAutoFillBackground(true);
  NavigatorLabel->setGeometry(400, 20, 221, 20);
  NavigatorLabel->setAlignment(Qt::AlignCenter);
  SearchOnLabel = label("SearchOnLabel", "SEARCH ON");
  SearchOnLabel->setStyleSheet("color: red; font-weight: bold;");
  BrowseOnlyLabel = label("BrowseOnlyLabel", "BROWSE ONLY");
  BrowseOnlyLabel->setStyleSheet(SearchOnLabel->styleSheet());
  BrowseOnlyLabel->setVisible(false);
  // Starts at "0"; DisplayCount keeps it current.
  CountLabel = label("CountLabel", "0");
  CountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Count2Label = label("Count2Label", "Items");
  Count2Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  ViewerGrid = new grid::TixDBGrid(client);
  ViewerGrid->setObjectName("ViewerGrid");
  // As the form stores it; the viewer options choose the columns after every open.
  ViewerGrid->SetSelected({"BOUGHTFROM\t40\tBOUGHTFROM"});
  // Each combo starts hidden and is bound by field name; the grid shows it while a cell of that
  // field is edited.
  auto combo = [client](const char* name, const char* field) {
    auto* c = new grid::TixDBComboBox(client);
    c->setObjectName(name);
    c->SetDataField(field);
    c->hide();
    return c;
  };
  MyComboBrand = combo("MyComboBrand", "BRAND");
  MyComboLocation = combo("MyComboLocation", "LOCATION");
  MyComboCategory = combo("MyComboCategory", "CATEGORY");
  MyComboOwner = combo("MyComboOwner", "OWNER");
  MyComboBought = combo("MyComboBought", "BOUGHTFROM");
  // The data source is set before Loaded, so the grid finishes loading with its data source
  // already attached.
  ViewerGrid->SetDataSource(&MyDataSource);
  ViewerGrid->OnDblClick = [this](grid::TixCustomDBGrid&) { ViewerGridDblClick(); };
  ViewerGrid->Loaded();

  MyNavigator = new TRecordNavigator(client);
  MyNavigator->setObjectName("MyNavigator");
  // Moving through records with the navigator refreshes the count.
  MyNavigator->OnClick = [this] { DisplayCount(); };
}

// Builds the menu bar and connects the commands this window handles itself; ConnectCommands wires
// the rest.
void TMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  // An empty key sequence leaves the action without a shortcut.
  auto item = [this](QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  // Adding to the group makes the choice exclusive, since a QActionGroup is exclusive by default.
  auto radio = [&item](QMenu* menu, QActionGroup* group, const char* name, const char* caption,
                       const QKeySequence& key = {}) {
    QAction* a = item(menu, name, caption, key);
    a->setCheckable(true);
    group->addAction(a);
    return a;
  };

  QMenu* file = bar->addMenu("&File");
  MenuNew = item(file, "MenuNew", "&New Database", QKeySequence("Ctrl+W"));
  MenuOpen = item(file, "MenuOpen", "&Open Database", QKeySequence("Ctrl+O"));
  MenuUpdate = item(file, "MenuUpdate", "&Update Database", QKeySequence("Ctrl+Z"));
  file->addSeparator();
  MenuBackup = item(file, "MenuBackup", "&Back Up Data", QKeySequence("Ctrl+B"));
  MenuRestore = item(file, "MenuRestore", "&Restore Data", QKeySequence("Ctrl+Y"));
  file->addSeparator();
  MenuPrint = item(file, "MenuPrint", "&Print", QKeySequence("Ctrl+P"));
  MenuPrinterSetup = item(file, "MenuPrinterSetup", "Printer &Setup", QKeySequence("Ctrl+U"));
  file->addSeparator();
  MenuExit = item(file, "MenuExit", "E&xit", QKeySequence("Ctrl+X"));
  MenuLastSeparator = file->addSeparator();
  MenuLastSeparator->setObjectName("MenuLastSeparator");
  // Recent-file entries are named and captioned from 1, and the click handler receives that
  // 1-based number.
  for (size_t i = 0; i < MenuLastFile.size(); ++i) {
    const std::string name = "MenuLastFile" + std::to_string(i + 1);
    const std::string caption = "&" + std::to_string(i + 1);
    MenuLastFile[i] = item(file, name.c_str(), caption.c_str());
    connect(MenuLastFile[i], &QAction::triggered, this, [this, i] { MenuLastFileClick(i + 1); });
  }
  connect(MenuOpen, &QAction::triggered, this, [this] { DoOpen(); });
  connect(MenuExit, &QAction::triggered, this, &QWidget::close);

  QMenu* records = bar->addMenu("&Records");
  MenuAdd = item(records, "MenuAdd", "&Add", QKeySequence("Ctrl+A"));
  MenuEdit = item(records, "MenuEdit", "&Edit", QKeySequence("Ctrl+E"));
  MenuCopy = item(records, "MenuCopy", "&Copy", QKeySequence("Ctrl+C"));
  MenuDelete = item(records, "MenuDelete", "&Delete", QKeySequence("Ctrl+D"));
  records->addSeparator();
  MenuImport = item(records, "MenuImport", "&Import", QKeySequence("Ctrl+M"));
  MenuExport = item(records, "MenuExport", "E&xport", QKeySequence("Ctrl+T"));

  QMenu* navigate = bar->addMenu("&Navigate");
  MenuSearch = item(navigate, "MenuSearch", "&Search (Query)", QKeySequence("Ctrl+S"));
  MenuEndSearch = item(navigate, "MenuEndSearch", "&End Search", QKeySequence("Ctrl+I"));
  MenuLocate = item(navigate, "MenuLocate", "&Locate", QKeySequence("Ctrl+L"));
  MenuLocateNext = item(navigate, "MenuLocateNext", "Locate &Next", QKeySequence("Ctrl+N"));
  navigate->addSeparator();
  MenuReports = item(navigate, "MenuReports", "&Reports", QKeySequence("Ctrl+R"));
  MenuViewer = item(navigate, "MenuViewer", "&Viewer", QKeySequence("Ctrl+V"));

  QMenu* options = bar->addMenu("&Options");
  MenuSortOrder = item(options, "MenuSortOrder", "Sort &Order", QKeySequence("Ctrl+Q"));
  QMenu* size = options->addMenu("Screen Si&ze");
  auto* sizes = new QActionGroup(this);
  N640x480 = radio(size, sizes, "N640x480", "640 x 480", QKeySequence("Shift+F1"));
  N800x600 = radio(size, sizes, "N800x600", "800 x 600", QKeySequence("Shift+F2"));
  N1024x768 = radio(size, sizes, "N1024x768", "1024 x 768", QKeySequence("Shift+F3"));
  N1280x1024 = radio(size, sizes, "N1280x1024", "1280 x 1024", QKeySequence("Shift+F4"));
  connect(N640x480, &QAction::triggered, this, [this] { SetScreenSize(640); });
  connect(N800x600, &QAction::triggered, this, [this] { SetScreenSize(800); });
  connect(N1024x768, &QAction::triggered, this, [this] { SetScreenSize(1024); });
  connect(N1280x1024, &QAction::triggered, this, [this] { SetScreenSize(1280); });
  QMenu* access = options->addMenu("&Screen Access");
  auto* modes = new QActionGroup(this);
  MenuSpeedButtons = radio(access, modes, "MenuSpeedButtons", "&Speed Buttons", QKeySequence("Ctrl+F1"));
  MenuLetteredButtons = radio(access, modes, "MenuLetteredButtons", "&Lettered Buttons", QKeySequence("Ctrl+F2"));
  MenuNoButtons = radio(access, modes, "MenuNoButtons", "&None", QKeySequence("Ctrl+F3"));
  connect(MenuSpeedButtons, &QAction::triggered, this, [this] { SetButtonBarMode(1); });
  connect(MenuLetteredButtons, &QAction::triggered, this, [this] { SetButtonBarMode(2); });
  connect(MenuNoButtons, &QAction::triggered, this, [this] { SetButtonBarMode(3); });
  QMenu* color = options->addMenu("&Color");
  static constexpr std::array<const char*, 6> kColorItems{"&Main Window Color",   "&Edit Window Color",
                                                          "&Search Window Color", "&Report Window Color",
                                                          "&Configure Window Color", "&ALL Windows Color"};
  // Shortcuts run from Ctrl+F4 for the first color item to Ctrl+F9 for the sixth; MenuColor must
  // not be longer than kColorItems.
  for (size_t i = 0; i < MenuColor.size(); ++i) {
    const std::string name = "MenuColor" + std::to_string(i + 1);
    MenuColor[i] = item(color, name.c_str(), kColorItems[i], QKeySequence(QString("Ctrl+F%1").arg(i + 4)));
  }
  MenuListMaintenance = options->addMenu("List &Maintenance");
  MenuListMaintenance->setObjectName("MenuListMaintenance");
  MenuListMaintenanceItem = MenuListMaintenance->menuAction();
  // List numbers run from 1 to 5 and index kPickListNames from 0.
  for (int list = 1; list <= 5; ++list) {
    const std::string_view name = kPickListNames[static_cast<size_t>(list - 1)];
    QAction* a = MenuListMaintenance->addAction(Q(name));
    a->setObjectName(Q("MenuList" + std::to_string(list)));
    connect(a, &QAction::triggered, this, [this, list] { MenuListMaintenanceClick(list); });
  }
  QMenu* currency = options->addMenu("C&urrency Format");
  auto* currencies = new QActionGroup(this);
  MenuCurrencyUS = radio(currency, currencies, "MenuCurrencyUS", "&U.S. Dollars");
  MenuCurrencyWin = radio(currency, currencies, "MenuCurrencyWin", "&Windows Setting");
  connect(MenuCurrencyUS, &QAction::triggered, this, [this] { SetCurrencyFormat(1); });
  connect(MenuCurrencyWin, &QAction::triggered, this, [this] { SetCurrencyFormat(2); });
  QMenu* numeric = options->addMenu("&Numeric Format");
  auto* numerics = new QActionGroup(this);
  MenuNumericUS = radio(numeric, numerics, "MenuNumericUS", "&U.S. Format");
  MenuNumericWin = radio(numeric, numerics, "MenuNumericWin", "&Windows Setting");
  connect(MenuNumericUS, &QAction::triggered, this, [this] { SetNumericFormat(1); });
  connect(MenuNumericWin, &QAction::triggered, this, [this] { SetNumericFormat(2); });
  QMenu* date = options->addMenu("&Date Format");
  auto* dates = new QActionGroup(this);
  // Both arrays are sized by kDateFormatCount, the same length as MenuDate, so index i pairs each
  // name with its caption.
  static constexpr std::array<const char*, kDateFormatCount> kDateNames{
      "MenuDateMDYSlash",   "MenuDateMDYDash",   "MenuDateMDYDot",   "MenuDateDMYSlash",
      "MenuDateDMYDash",    "MenuDateDMYDot",    "MenuDateMDYSlashYr", "MenuDateMDYDashYr",
      "MenuDateMDYDotYr",   "MenuDateDMYSlashYr", "MenuDateDMYDashYr", "MenuDateDMYDotYr"};
  static constexpr std::array<const char*, kDateFormatCount> kDateCaptions{
      "mm/dd/yy", "mm-dd-yy", "mm.dd.yy", "dd/mm/yy", "dd-mm-yy", "dd.mm.yy",
      "mm/dd/yyyy", "mm-dd-yyyy", "mm.dd.yyyy", "dd/mm/yyyy", "dd-mm-yyyy", "dd.mm.yyyy"};
  for (size_t i = 0; i < MenuDate.size(); ++i) {
    MenuDate[i] = radio(date, dates, kDateNames[i], kDateCaptions[i]);
    // Date codes passed on are 1-based: the first item is code 1 and the last is kDateFormatCount.
    connect(MenuDate[i], &QAction::triggered, this, [this, i] { SetDateFormat(static_cast<int>(i) + 1); });
  }
  date->addSeparator();
  MenuLeadingZeros = item(date, "MenuLeadingZeros", "&Leading Zeros");
  MenuLeadingZeros->setCheckable(true);
  connect(MenuLeadingZeros, &QAction::triggered, this, [this] { ToggleLeadingZeros(); });
  options->addSeparator();
  MenuLabelFont = item(options, "MenuLabelFont", "&Label Font", QKeySequence("Shift+F8"));
  MenuEditFont = item(options, "MenuEditFont", "&Edit Font", QKeySequence("Shift+F9"));
  MenuButtonFont = item(options, "MenuButtonFont", "&Button Font", QKeySequence("Shift+F10"));

  QMenu* tools = bar->addMenu("&Tools");
  MenuSearchReplace = item(tools, "MenuSearchReplace", "&Search and Replace", QKeySequence("Ctrl+F"));
  MenuRebuild = item(tools, "MenuRebuild", "&Rebuild Indexes");
  MenuPack = item(tools, "MenuPack", "&Pack Database");

  QMenu* help = bar->addMenu("&Help");
  MenuHelpContents = item(help, "MenuHelpContents", "&Contents", QKeySequence("Ctrl+H"));
  MenuTips = item(help, "MenuTips", "&Review \"Tips of the Day\"");
  MenuAbout = item(help, "MenuAbout", "&About");
  MenuProducts = item(help, "MenuProducts", "Other &Products");

  // The speed buttons and lettered buttons this window runs itself.
  connect(SpeedOpen, &QToolButton::clicked, this, [this] { DoOpen(); });
  // Mode 1 is add, 2 is edit and 3 is copy; the menu item, speed button and lettered button of
  // each mode open the editor the same way.
  for (int mode = 1; mode <= 3; ++mode) {
    QAction* menu = mode == 1 ? MenuAdd : mode == 2 ? MenuEdit : MenuCopy;
    QToolButton* speed = mode == 1 ? SpeedAdd : mode == 2 ? SpeedEdit : SpeedCopy;
    QPushButton* lettered = mode == 1 ? AddButton : mode == 2 ? EditButton : CopyButton;
    connect(menu, &QAction::triggered, this, [this, mode] { ShowRecordEditor(mode); });
    connect(speed, &QToolButton::clicked, this, [this, mode] { ShowRecordEditor(mode); });
    connect(lettered, &QPushButton::clicked, this, [this, mode] { ShowRecordEditor(mode); });
  }
  // Connects the commands not wired above.
  ConnectCommands();
}

// ------------------------------------------------------------------- events

void TMain::FormCreate() {
  // 1-2
  ReportDefinitionBuffer = std::make_unique<reports::ReportDefinition>();
  // Starts with no search in force: End Search is disabled and the indicator is hidden.
  DisableEndSearch();
  setWindowTitle("Stashwell Inventory 95");
  ViewerLabel->setText("Inventory Viewer");
  ViewerLabel->adjustSize();
  // 3-4
  ProgramDir = platform::ProgramDir();
  // If the working directory cannot be read, StartDir is empty and the error is ignored.
  std::error_code ec;
  StartDir = fs::current_path(ec);
  // 7: the report definitions file
  const reports::EnsureResult ensured = reports::EnsureReportFile(ProgramDir);
  // A failure with no message stays silent.
  if (!ensured.status.ok() && !ensured.status.message.empty()) ShowError(ensured.status.message);
  // 8-11
  Settings = LoadSettings(StartDir.string());
  // What a killed export, restore or save left beside its target goes
  // before any of those files is opened.
  RemoveInterruptedWrites({ProgramDir, fs::path(Settings.lastDatabase).parent_path(),
                           fs::path(Settings.lastExportFile).parent_path(), SettingsFilePath().parent_path()});
  // Geometry comes from the settings before any layout, so the mode layout below uses the stored
  // size.
  move(Settings.mainLeft, Settings.mainTop);
  resize(Settings.mainWidth, Settings.mainHeight);
  // The sort expression must exist before ChooseStartDatabase, because SwitchTable builds the
  // index from it.
  BuildSortString();
  ApplyDateFormat();
  (Settings.currencyFormat == 2 ? MenuCurrencyWin : MenuCurrencyUS)->setChecked(true);
  (Settings.numericFormat == 2 ? MenuNumericWin : MenuNumericUS)->setChecked(true);
  // 12-14
  if (!ChooseStartDatabase()) {
    // With no database, the rest of the setup is skipped. closeEvent then skips FormClose, so no
    // settings are written, and the editor commands refuse to run.
    terminated_ = true;
    return;
  }
  // 15-18
  SetButtonBar();
  // A screen size given at start-up overrides the primary screen; with neither, screen_ keeps its
  // value.
  if (options_.screenSize) {
    screen_ = *options_.screenSize;
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    screen_ = s->size();
  }
  // The stored window size is checked against the screen, and the menu marks the size actually
  // used.
  const ScreenScale scale = ChooseScreenScale(Settings.windowSize, screen_.width(), screen_.height());
  ScaleFactor = scale.scaleFactor;
  MarkScreenSize(scale.markedSize);
  Intl = LoadIntlSettings();
  SetMenuLastFiles();
  // 19
  CheckForConversion();
  // 21: browse-only mode
  BrowseMode = IsBrowseModeArgument(options_.arguments);
  // Browse-only mode disables every command that could change records, lists or the viewer layout.
  if (BrowseMode) {
    for (QAction* a : {MenuAdd, MenuCopy, MenuDelete, MenuImport, MenuBackup, MenuRestore, MenuViewer,
                       MenuListMaintenanceItem, MenuSearchReplace})
      a->setEnabled(false);
    for (QToolButton* b : {SpeedAdd, SpeedCopy, SpeedImport, SpeedDelete, SpeedViewer}) b->setEnabled(false);
    // The lettered Delete button would delete records like its menu item;
    // the viewer could turn field editing on.
    SetButtonUnavailable(DeleteButton);
    SetButtonUnavailable(ViewerButton);
    // Only the first four of the navigator's ten buttons stay visible.
    MyNavigator->SetVisibleButtons({true, true, true, true, false, false, false, false, false, false});
    // The grid is read-only with row selection (SetViewerOptions), while
    // the settings keep the user's "Field Editing": every settings write of
    // this run (Sort Order's Ok, close) writes the user's own value.
    // Browse-only: the grid's own keys (Insert, Ctrl+Delete) change nothing either.
    ViewerGrid->SetReadOnly(true);
    BrowseOnlyLabel->setVisible(true);
  }
  // Placed again in FormShow once fonts are applied, since the width depends on the font.
  PlaceBrowseOnlyLabel();
  SetViewerOptions();  // the grid's editing follows the mode
  DisplayCount();
}

// FormShow runs only on the first show, not each time the window is shown again.
void TMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Every activation rebinds the navigator; FormActivate decides what runs only the first time.
bool TMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(event);
}

// Built on first use. The hooks let a report over the whole table lift the search state and
// restore it, keeping the End Search controls, table and count in step.
reports::TMyReport& TMain::ReportWindow() {
  if (!reportWindow_) {
    // A run over the whole table lifts the search and puts it back after.
    reports::TMyReport::SearchHooks hooks;
    hooks.endSearch = [this] {
      DisableEndSearch();
      RefreshTable();
      DisplayCount();
    };
    hooks.resumeSearch = [this] {
      EnableEndSearch();
      RefreshTable();
      DisplayCount();
    };
    reportWindow_ = std::make_unique<reports::TMyReport>(this, MyTable, std::move(hooks), screen_);
  }
  return *reportWindow_;
}

void TMain::FormActivate() {
  MyNavigator->SetDataSource(&MyDataSource);
  // Only the first activation: every dialog that closes activates the
  // window again.
  if (activated_) return;
  activated_ = true;
  // Queued, so the tip appears after the activation has been handled.
  if (Settings.showTips) QMetaObject::invokeMethod(this, [this] { ShowTipOfDay(); }, Qt::QueuedConnection);
}

void TMain::FormShow() {
  // Bound here too: an offscreen window is never activated.
  MyNavigator->SetDataSource(&MyDataSource);
  ApplyConfiguredFonts(this, Settings);
  PlaceBrowseOnlyLabel();
  SetViewerOptions();
  SetColors();
  const std::array<grid::TixDBComboBox*, 5> combos = PickListCombos();
  // Each pick list loads into PickLists[i], which the record editor uses, and into the combo box
  // at the same index.
  for (size_t i = 0; i < kPickListFiles.size(); ++i) {
    PickLists[i] = LoadPickList(platform::FindFileNoCase(ProgramDir, kPickListFiles[i]));
    combos[i]->clear();
    for (const std::string& entry : PickLists[i]) combos[i]->addItem(grid::AnsiToQString(entry));
  }
  DisplayCount();
  // The grid takes the keyboard from the start.
  ViewerGrid->setFocus();
}

void TMain::closeEvent(QCloseEvent* event) {
  // A window closed twice (menu Exit, then the close box) saves only once; every close is
  // accepted.
  if (!closed_ && !terminated_) FormClose();
  closed_ = true;
  event->accept();
}

void TMain::FormClose() {
  // A record left in edit is posted (or an untouched one cancelled) before
  // the table goes with the window.
  try {
    // CheckBrowseMode posts a changed record or cancels an untouched one. If the post fails, the
    // error is shown and the edit is cancelled, and a failing Cancel is ignored.
    if (MyTable.Active()) MyTable.CheckBrowseMode();
  } catch (const framework::Exception& e) {
    ShowError(e.Message());
    try {
      MyTable.Cancel();
    } catch (const framework::Exception&) {
    }
  }
  // The search flag is cleared, so nothing afterwards treats a search as in force.
  SearchActive = false;
  Settings.mainLeft = x();
  Settings.mainTop = y();
  Settings.mainWidth = width();
  Settings.mainHeight = height();
  // The program ends after the box either way; the old file stays whole.
  if (int error = 0; !SaveSettings(Settings, &error)) ui::ShowMessage(SettingsWriteFailedMessage(error), "Error");
  // The report buffer is released after the settings are saved.
  ReportDefinitionBuffer.reset();
}

void TMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

// Keeps the grid filling the window after a resize. The tops follow SetButtonBar: 34 for speed
// buttons, 86 for lettered buttons and 4 for none. At 640x460 in mode 1, the bevel is 3,34,634,423
// and the grid 7,70,626,383.
void TMain::FormResize() {
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  switch (Settings.buttonBar) {
    case 2:
      ViewerBevel->setGeometry(3, 86, cw - 6, ch - 89);
      ViewerLabel->move(ViewerLabel->x(), 90);
      ViewerGrid->setGeometry(7, 122, cw - 14, ch - 129);
      break;
    case 3:
      ViewerBevel->setGeometry(3, 4, cw - 6, ch - 7);
      ViewerLabel->move(ViewerLabel->x(), 8);
      ViewerGrid->setGeometry(7, 40, cw - 14, ch - 47);
      // In mode 3 the navigator follows the right edge; in the other modes it keeps its left
      // position.
      MyNavigator->setGeometry(cw - 207, 8, 201, kNavigatorHeight);
      break;
    default:
      ViewerBevel->setGeometry(3, 34, cw - 6, ch - 37);
      ViewerLabel->move(ViewerLabel->x(), 38);
      ViewerGrid->setGeometry(7, 70, cw - 14, ch - 77);
      break;
  }
  SpeedPanel->setGeometry(0, 0, cw, 32);
  // The counts follow the right edge only when they stand there; in mode 3 they stay at the left.
  if (Settings.buttonBar != 3) {
    CountLabel->move(cw - 80, CountLabel->y());
    Count2Label->move(cw - 80, Count2Label->y());
  }
  // A 200-pixel title in a 640-pixel window starts at x 220.
  ViewerLabel->move((cw - ViewerLabel->width()) / 2, ViewerLabel->y());
}

// ------------------------------------------------------------------- layout

void TMain::SetButtonBar() {
  // An out-of-range setting lays out as speed buttons but is left stored unchanged; FormResize
  // also treats it as mode 1.
  const int mode = (Settings.buttonBar >= 1 && Settings.buttonBar <= 3) ? Settings.buttonBar : 1;
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  (mode == 1 ? MenuSpeedButtons : mode == 2 ? MenuLetteredButtons : MenuNoButtons)->setChecked(true);
  for (QPushButton* b : {AddButton, EditButton, CopyButton, DeleteButton, SearchButton, EndSearchButton,
                         ReportButton, ViewerButton, HelpButton, ButtonExit}) {
    // A button marked unavailable (browse-only Delete and Viewer) stays disabled even in lettered
    // mode.
    b->setEnabled(mode == 2 && !b->property("unavailable").toBool());
    b->setVisible(mode == 2);
  }
  // In lettered mode the End Search button follows the search state again.
  if (mode == 2) EndSearchButton->setEnabled(true);
  for (QFrame* f : {Bevel2, Bevel3, Bevel4}) f->setVisible(mode == 2);
  SpeedPanel->setVisible(mode == 1);
  SpeedPanel->setEnabled(mode == 1);
  NavigatorLabel->setVisible(mode == 2);
  struct Row {
    int navLeft, navTop, navWidth, searchTop, countTop, count2Top;
  };
  // Design positions for each mode. In mode 3, everything sits on the grid's title row, and the
  // navigator is anchored to the right edge.
  const Row row = mode == 1   ? Row{424, 3, 241, 44, 38, 52}
                  : mode == 2 ? Row{400, 47, 221, 96, 90, 105}
                              : Row{cw - 207, 8, 201, 14, 8, 23};
  // A window narrower than the design would cut the navigator's last buttons off.
  const int navWidth = std::max(std::min(row.navWidth, cw - row.navLeft - 4), 120);
  MyNavigator->setGeometry(row.navLeft, row.navTop, navWidth, kNavigatorHeight);
  // The count stands at the right, or at the left when the navigator is there.
  const int countLeft = mode == 3 ? 12 : cw - 80;
  SearchOnLabel->setGeometry(mode == 3 ? 84 : 12, row.searchTop, 90, 16);
  // Remembered because PlaceBrowseOnlyLabel may move the indicator up and must know where to put
  // it back.
  searchOnTop_ = row.searchTop;
  PlaceBrowseOnlyLabel();
  CountLabel->setGeometry(countLeft, row.countTop, 64, 16);
  Count2Label->setGeometry(countLeft, row.count2Top, 64, 16);
  CountLabel->setAlignment((mode == 3 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
  Count2Label->setAlignment((mode == 3 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
  const int bevelTop = mode == 1 ? 34 : mode == 2 ? 86 : 4;
  ViewerBevel->setGeometry(3, bevelTop, cw - 6, ch - bevelTop - 3);
  ViewerLabel->move((cw - ViewerLabel->width()) / 2, bevelTop + 4);
  // The grid starts 36 pixels below the bevel top, leaving room for the title.
  ViewerGrid->setGeometry(7, bevelTop + 36, cw - 14, ch - bevelTop - 43);
  SpeedPanel->setGeometry(0, 0, cw, 32);
  // Widgets created after the bevels sit above them.
  MyNavigator->raise();
}

// "BROWSE ONLY" stands beside the search indicator, in its colours, as
// wide as its bold text. Without buttons (mode 3) the row holds the count,
// the centred title and the navigator, and has no room for both words
// before the title in a window of 640: there the search indicator moves up
// and the browse-only words go under it. Placed again once the fonts and the
// mode are known.
void TMain::PlaceBrowseOnlyLabel() {
  // Measures in bold, because the style sheet it shares with SEARCH ON makes it bold; the extra 2
  // pixels keep the last letter from being cut.
  QFont bold = BrowseOnlyLabel->font();
  bold.setBold(true);
  const int width = QFontMetrics(bold).horizontalAdvance(BrowseOnlyLabel->text()) + 2;
  const bool under = Settings.buttonBar == 3 && BrowseMode;
  SearchOnLabel->move(SearchOnLabel->x(), under ? 6 : searchOnTop_);
  const QRect search = SearchOnLabel->geometry();
  // QRect::right is the last pixel column, so the gap between the two labels is 8 pixels.
  if (under)
    BrowseOnlyLabel->setGeometry(search.x(), search.bottom() + 1, width, search.height());
  else
    BrowseOnlyLabel->setGeometry(search.right() + 8, search.y(), width, search.height());
}

void TMain::SetColors() {
  // The first scheme is the main window's. Its colours are used in order: background, title text,
  // navigator title text.
  const ColorScheme& main = Settings.colors[0];
  const QColor background = WindowsColor(main.colors[0]);
  QPalette p = centralWidget()->palette();
  p.setColor(QPalette::Window, background);
  centralWidget()->setPalette(p);
  QPalette title = ViewerLabel->palette();
  title.setColor(QPalette::Window, background);
  title.setColor(QPalette::WindowText, WindowsColor(main.colors[1]));
  ViewerLabel->setPalette(title);
  QPalette minor = NavigatorLabel->palette();
  minor.setColor(QPalette::Window, background);
  minor.setColor(QPalette::WindowText, WindowsColor(main.colors[2]));
  NavigatorLabel->setPalette(minor);
}

// Rebuilds the grid's look and its column layout from the settings. It must run after every open,
// because the grid applies its stored column list when the table opens.
void TMain::SetViewerOptions() {
  using namespace grid;
  TixDBGridOptions options = dgTabs | dgAlwaysShowSelection | dgConfirmDelete;
  if (Settings.rowIndicator) options |= dgIndicator;
  if (Settings.rowLines) options |= dgRowLines;
  if (Settings.columnLines) options |= dgColLines;
  if (Settings.showTitles) options |= dgTitles;
  // Browse-only mode always forces row selection, whatever the saved Field Editing value.
  options |= Settings.fieldEditing && !BrowseMode ? dgEditing : dgRowSelect;
  ViewerGrid->SetOptions(options);

  const QFont gridFont = GridFont(Settings.gridFont);
  ViewerGrid->setFont(gridFont);
  ViewerGrid->FontColor = WindowsColor(Settings.gridFont.color);
  for (TixDBComboBox* c : PickListCombos()) c->setFont(gridFont);
  ViewerGrid->SetColor(WindowsColor(Settings.cellColor));
  ViewerGrid->SetTitleColor(WindowsColor(Settings.titleColor));
  ViewerGrid->SetTitleAlignment(Settings.titleAlignment == 2   ? framework::taCenter
                                : Settings.titleAlignment == 3 ? framework::taRightJustify
                                                               : framework::taLeftJustify);
  ViewerGrid->TitleFontColor = WindowsColor(Settings.gridTitleFont.color);
  ViewerGrid->SetTitleFont(GridFont(Settings.gridTitleFont));

  // Field updates are batched with controls disabled, so the grid redraws once. Positions run from
  // 1 to kItemFieldCount, and each takes the first field whose order equals it. With orders 2,1,3,
  // position 1 shows field 2 and position 2 shows field 1. Hidden fields use no grid index.
  if (MyTable.Active()) {
    MyTable.DisableControls();
    int placed = 0;
    for (int position = 1; position <= kItemFieldCount; ++position) {
      size_t chosen = 0;  // field 1 when no field has this position
      for (size_t i = 0; i < Settings.fields.size(); ++i) {
        if (Settings.fields[i].order == position) {
          chosen = i;
          break;
        }
      }
      framework::TField* field = MyTable.FieldByNumber(static_cast<int>(chosen) + 1);
      // A field number the table lacks is skipped.
      if (!field) continue;
      const FieldSettings& f = Settings.fields[chosen];
      if (!f.display) {
        field->SetVisible(false);
        continue;
      }
      field->SetVisible(true);
      field->SetDisplayLabel(f.title);
      field->SetIndex(placed++);
      field->SetDisplayWidth(f.width);
    }
    MyTable.EnableControls();
  }
  ViewerGrid->SetCtl3D(true);
  ViewerGrid->update();
}

void TMain::MarkScreenSize(int size) {
  // Any size not in the menu marks 640 x 480.
  QAction* item = size == 800 ? N800x600 : size == 1024 ? N1024x768 : size == 1280 ? N1280x1024 : N640x480;
  item->setChecked(true);
}

void TMain::ApplyDateFormat() {
  // An out-of-range code is treated as 1, which also keeps code-1 inside MenuDate.
  const int code = (Settings.dateFormat >= 1 && Settings.dateFormat <= kDateFormatCount) ? Settings.dateFormat : 1;
  const DateFormat f = DateFormatFor(code, Settings.dateLeadingZeros);
  // These framework globals change every date display, which is why the callers refresh the table
  // afterwards.
  framework::DateSeparator = f.separator;
  framework::ShortDateFormat = f.shortFormat;
  MenuDate[static_cast<size_t>(code - 1)]->setChecked(true);
  MenuLeadingZeros->setChecked(Settings.dateLeadingZeros);
}

// ------------------------------------------------------------ record count

void TMain::DisplayCount() {
  // Before construction ends, the count is only marked as due and the label is blank; the
  // constructor shows it once.
  if (starting_) {
    countPending_ = true;
    CountLabel->clear();  // no count rather than a wrong one until it is in
    return;
  }
  countPending_ = false;
  int count = 0;
  if (MyTable.Active()) {
    try {
      // With no search in force the record filter passes every record: the
      // engine counts without handing each one to it.
      count = SearchActive ? MyTable.RecordCount() : MyTable.UnfilteredRecordCount();
    } catch (const EDatabaseError&) {
      // A database error while counting shows 0 instead of propagating.
      count = 0;
    }
  }
  CountLabel->setText(QString::number(count));
}

// Keeps SearchActive, the three End Search controls and the indicator in step.
void TMain::EnableEndSearch() {
  EndSearchButton->setEnabled(true);
  MenuEndSearch->setEnabled(true);
  SpeedEndSearch->setEnabled(true);
  SearchActive = true;
  SearchOnLabel->setVisible(true);
}

// The inverse of EnableEndSearch; both must be used so that the state and the controls never
// disagree.
void TMain::DisableEndSearch() {
  EndSearchButton->setEnabled(false);
  MenuEndSearch->setEnabled(false);
  SpeedEndSearch->setEnabled(false);
  SearchActive = false;
  SearchOnLabel->setVisible(false);
}

// ------------------------------------------------------------ recent files

void TMain::DoLastFiles(const std::string& previous, const std::string& current) {
  // The qualified name calls the free function, not this member, which would otherwise call
  // itself.
  keldro::DoLastFiles(Settings.lastFiles, previous, current);
}

void TMain::SetMenuLastFiles() {
  // The separator shows only when at least one recent file is listed.
  MenuLastSeparator->setVisible(AnyRecentFile(Settings.lastFiles));
  for (size_t i = 0; i < MenuLastFile.size(); ++i) {
    const std::string& path = Settings.lastFiles[i];
    MenuLastFile[i]->setVisible(!path.empty());
    MenuLastFile[i]->setText(Q(RecentFileCaption(i + 1, path)));
  }
}

void TMain::MenuLastFileClick(size_t number) {
  // Numbers are 1-based; zero or anything past the list is ignored.
  if (number < 1 || number > Settings.lastFiles.size()) return;
  // Copied, not referenced: opening rewrites Settings.lastFiles through DoLastFiles while the path
  // is still in use.
  const std::string path = Settings.lastFiles[number - 1];
  if (!path.empty()) OpenSaveFile(path);
}

// ---------------------------------------------------------------- opening

bool TMain::ChooseStartDatabase() {
  std::error_code ec;
  std::string path = Settings.lastDatabase;
  // An empty setting, or a path that is not a regular file, falls back to the master table in the
  // program directory.
  if (path.empty() || !fs::is_regular_file(platform::MapPath(path), ec)) {
    const fs::path master = platform::FindFileNoCase(ProgramDir, kMasterFileName);
    // The master table is created only when it does not exist; a failed creation ends the
    // start-up.
    if (!fs::exists(master, ec) && !MakeNewDB(master)) return false;
    path = master.string();
  } else {
    path = platform::MapPath(path).string();
  }
  const ItemTableLocation location = LocateItemTable(path);
  const bool valid = CheckDBaseFormat(location);
  if (valid && SwitchTable(location, false)) return true;
  if (!valid) ui::ShowMessage(std::string(kLastDatabaseInvalidMessage), "Error");
  // Until a valid database is open; Cancel ends the program, not without a word.
  for (;;) {
    // Asks until a database opens. A refused file asks again, and Cancel ends the program after a
    // notice.
    switch (DoOpen()) {
      case OpenResult::Opened: return true;
      case OpenResult::Cancelled:
        ui::ShowMessage(std::string(kNoDatabaseOpenedNotice), "Notice", ui::Buttons::Ok, ui::Icon::Information);
        return false;
      case OpenResult::Refused: break;
    }
  }
}

// Returns Cancelled when the dialog is dismissed. It starts in the current database's folder when
// one is open.
TMain::OpenResult TMain::DoOpen() {
  ui::FileDialogRequest request;
  request.title = "Open Database File";
  request.filter = "Database Files (*.DBF)|*.DBF";
  request.defaultExt = "DBF";
  request.fileMustExist = true;
  if (!currentDatabase_.empty()) request.initialDir = fs::path(currentDatabase_).parent_path().string();
  const ui::FileDialogResult chosen = ui::Current().FileDialog(request);
  OpenResult result = OpenResult::Cancelled;
  if (chosen.accepted) {
    // The extension is checked again, because the dialog can still return a name without the DBF
    // ending.
    if (!HasDbfEnding(chosen.fileName)) {
      ui::ShowMessage("Invalid file type selected.", "Error");
      result = OpenResult::Refused;
    } else {
      result = OpenSaveFile(chosen.fileName) ? OpenResult::Opened : OpenResult::Refused;
    }
  }
  // The count is refreshed whatever happened, including Cancel.
  DisplayCount();
  return result;
}

// Checks the format first, then posts any pending edit, so a refused file leaves the open table
// and its edit untouched.
bool TMain::OpenSaveFile(const std::string& path) {
  const ItemTableLocation location = LocateItemTable(platform::MapPath(path).string());
  if (!CheckDBaseFormat(location) || !PostPendingEdit()) {
    DisplayCount();
    return false;
  }
  // The search is cleared here because reopening drops the filtered view.
  if (SearchActive) DisableEndSearch();  // the table is closed and opened again below
  return SwitchTable(location, true);
}

// Closing the table drops a record left in edit, so it is posted first; one
// that cannot be stored stays in edit, with its error shown, and the current
// table stays open.
bool TMain::PostPendingEdit() {
  // Only edit or insert states have anything to post; a closed table or browse state passes.
  if (!MyTable.Active() || (MyTable.State() != framework::dsEdit && MyTable.State() != framework::dsInsert))
    return true;
  try {
    MyTable.CheckBrowseMode();
    return true;
  } catch (const framework::Exception& e) {
    ShowError(e.Message());
    return false;
  }
}

void TMain::SetTableLocation(const ItemTableLocation& location) {
  MyTable.SetDatabaseName(location.directory.string());
  MyTable.SetTableName(location.tableName);
  setWindowTitle(Q(MainCaption(location.tableName)));
  // indexPath_ is kept for DropSortIndex, which tests whether the index file exists.
  indexPath_ = location.indexPath;
}

namespace {

// Opens a table shared for reading (MyCheckTable is read-only).
void OpenToRead(framework::TTable& table, const ItemTableLocation& location) {
  // Closes first, so the table may be reused for any file; the open is shared.
  table.Close();
  table.SetDatabaseName(location.directory.string());
  table.SetTableName(location.tableName);
  table.SetExclusive(false);
  table.Open();
}

}  // namespace

// Path overload: resolves the table's directory, name and index, then switches.
bool TMain::SwitchTable(const std::string& path, bool rebuildIndex) {
  return SwitchTable(LocateItemTable(path), rebuildIndex);
}

bool TMain::SwitchTable(const ItemTableLocation& location, bool rebuildIndex) {
  // The previous state is saved for the fallback below and for the recent-files list.
  const std::string path = location.dbfPath.string();
  const std::string previous = currentDatabase_;
  const std::string previousDir = MyTable.DatabaseName();
  const std::string previousName = MyTable.TableName();
  const std::string previousIndex = MyTable.IndexName();
  const std::filesystem::path previousIndexPath = indexPath_;
  // A header that counts more records than the file holds is corrected by
  // the first write, and making the index below is one: read it before.
  uint32_t trimmed = 0, present = 0;
  // A header claiming 120 records in a file holding 117 gives present 117 and trimmed 3; the
  // warning below reports both numbers. Read failures are left for the main open to report.
  try {
    OpenToRead(MyCheckTable, location);
    trimmed = MyCheckTable.RecordsTrimmed();
    present = MyCheckTable.RecordsPresent();
    MyCheckTable.Close();
  } catch (const framework::Exception&) {
    // Not readable: the open below says why.
  }
  std::string failure;
  try {
    MyTable.Close();
    // The index name is cleared before the location changes, so the old tag is never looked for in
    // the new file.
    MyTable.SetIndexName("");
    SetTableLocation(location);
    std::error_code ec;
    const bool indexFile = fs::exists(location.indexPath, ec);
    const std::string newIndex(kNewIndexName);
    // When a file is opened by the user, a table no other program holds gets its sort tag dropped
    // and rebuilt from the current expression. A table in use elsewhere uses the tag it has.
    if (rebuildIndex) {
      if (!DBaseInUse(location)) {
        if (indexFile) {
          try {
            // The tag is deleted only when the index file exists; a missing tag counts as already
            // gone.
            MyTable.DeleteIndex(newIndex);
          } catch (const EDatabaseError& e) {
            if (e.ErrorCode() != ORB_ERR_NO_SUCH_INDEX) throw;  // no tag: nothing to delete
          }
        }
        if (!sortExpression_.empty()) {
          MyTable.AddIndex(newIndex, sortExpression_, framework::ixExpression);
          MyTable.SetIndexName(newIndex);
        }
      } else if (indexFile && !sortExpression_.empty()) {
        MyTable.SetIndexName(newIndex);  // someone else has it: use the order it has
      }
    } else if (!sortExpression_.empty()) {
      if (!indexFile) MyTable.AddIndex(newIndex, sortExpression_, framework::ixExpression);
      MyTable.SetIndexName(newIndex);
    }
    MyTable.SetExclusive(false);
    try {
      // When the index file lacks the tag, the tag is added and the open retried. Any other error,
      // or a failure with no index chosen, goes to the fallback.
      MyTable.Open();
    } catch (const EDatabaseError& e) {
      // An index file without the tag (written by another tool): add it.
      if (e.ErrorCode() != ORB_ERR_NO_SUCH_INDEX || MyTable.IndexName().empty()) throw;
      // The tag can only be added with no index selected.
      MyTable.SetIndexName("");
      MyTable.AddIndex(newIndex, sortExpression_, framework::ixExpression);
      MyTable.SetIndexName(newIndex);
      MyTable.Open();
    }
  } catch (const framework::Exception& e) {
    failure = e.Message();
  }
  bool opened = failure.empty();
  if (!opened) {
    // Never leave the window without a table: the new one in natural
    // order, else the one that was open before.
    try {
      // First fallback: the new table in natural order. Success counts as opened, so the file
      // becomes current and enters the recent list.
      MyTable.Close();
      MyTable.SetIndexName("");
      MyTable.Open();
      opened = true;
    } catch (const framework::Exception&) {
    }
    // Second fallback: the previous table, with its own index and title. opened stays false, so
    // the current database and recent list are unchanged.
    if (!opened && !previousName.empty()) {
      try {
        MyTable.Close();
        MyTable.SetIndexName("");
        MyTable.SetDatabaseName(previousDir);
        MyTable.SetTableName(previousName);
        MyTable.SetIndexName(previousIndex);
        indexPath_ = previousIndexPath;
        setWindowTitle(Q(MainCaption(previousName)));
        MyTable.Open();
      } catch (const framework::Exception&) {
      }
    }
    // The plain title shows only when no table is open at all.
    if (!opened && !MyTable.Active()) setWindowTitle("Stashwell Inventory 95");
    ShowError(failure);
  }
  // The grid applies its stored column list whenever the table opens; the
  // viewer settings decide what shows.
  if (MyTable.Active()) SetViewerOptions();
  // Only a successful switch records the file as current, last opened and most recent.
  if (opened) {
    currentDatabase_ = path;
    Settings.lastDatabase = path;
    DoLastFiles(previous, path);
    SetMenuLastFiles();
  }
  DisplayCount();
  // A file cut short (another tool's write interrupted) opens with the
  // records it holds, but never without a word.
  if (opened && MyTable.Active() && trimmed > 0)
    ui::ShowMessage(DamagedTableMessage(location.dbfPath, present + trimmed, present), "Warning");
  return opened;
}

// --------------------------------------------------------- inventory table

void TMain::ShowError(const std::string& text) { ui::ShowMessage(text, "Error"); }

// The probe is opened shared and closed again. Open errors propagate to CheckDBaseFormat, which
// closes the probe; this path never returns an empty optional.
std::optional<std::vector<std::string>> TMain::ReadFieldNames(const ItemTableLocation& location) {
  OpenToRead(MyCheckTable, location);
  std::vector<std::string> names;
  MyCheckTable.GetFieldNames(names);
  MyCheckTable.Close();
  return names;
}

bool TMain::CheckDBaseFormat(const fs::path& path) { return CheckDBaseFormat(LocateItemTable(path)); }

bool TMain::CheckDBaseFormat(const ItemTableLocation& location) {
  try {
    // The probe is passed in as a callback, so the format check reads field names without touching
    // MyTable.
    return keldro::CheckDBaseFormat(location, [this](const ItemTableLocation& l) { return ReadFieldNames(l); });
  } catch (const framework::Exception& e) {
    MyCheckTable.Close();
    ShowError(e.Message());
    return false;
  }
}

bool TMain::DBaseInUse(const fs::path& path) { return DBaseInUse(LocateItemTable(path)); }

// Any database error on an exclusive, writable open counts as in use. Afterwards the probe is left
// read-only and shared again.
bool TMain::DBaseInUse(const ItemTableLocation& location) {
  MyCheckTable.Close();
  MyCheckTable.SetDatabaseName(location.directory.string());
  MyCheckTable.SetTableName(location.tableName);
  // A read-only open shares the file whatever it asks for: the test opens
  // for writing, so that another program's open refuses it.
  MyCheckTable.SetReadOnly(false);
  MyCheckTable.SetExclusive(true);
  bool inUse = false;
  try {
    MyCheckTable.Open();
    MyCheckTable.Close();
  } catch (const EDatabaseError&) {
    inUse = true;
  }
  MyCheckTable.SetExclusive(false);
  MyCheckTable.SetReadOnly(true);
  return inUse;
}

bool TMain::MakeNewDB(const fs::path& path) {
  std::error_code ec;
  // The in-use test runs only for an existing file; a new path goes straight to creation.
  if (fs::exists(path, ec) && DBaseInUse(path)) {
    ShowError(TableInUseMessage(path.string()));
    return false;
  }
  try {
    MyCreateTable.Close();
    MyCreateTable.SetDatabaseName(path.parent_path().string());
    MyCreateTable.SetTableName(path.filename().string());
    MyCreateTable.SetTableType(framework::ttDBase);
    // The field definitions are reset to the item layout, and the index definitions cleared,
    // before each creation, so nothing carries over from an earlier call.
    DefineItemFields(MyCreateTable.FieldDefs());
    MyCreateTable.IndexDefs().Clear();
    MyCreateTable.CreateTable();
  } catch (const framework::Exception& e) {
    // An older file of that name is still there, unchanged: not a new database.
    ShowError(e.Message());
    return false;
  }
  // Success means the file is present after creation.
  return fs::exists(path, ec);
}

// Called again whenever the sort levels change; SwitchTable and ReplaceSortIndex build the tag
// from sortExpression_.
void TMain::BuildSortString() { sortExpression_ = keldro::BuildSortString(Settings.sortLevels); }

void TMain::CheckForConversion() {
  // Nothing to do when the conversion check reports false. Otherwise the table is moved to its
  // first record, with errors ignored, and the count is refreshed.
  if (!keldro::CheckForConversion(ProgramDir, MyTable)) return;
  try {
    if (MyTable.Active()) MyTable.First();
  } catch (const framework::Exception&) {
  }
  DisplayCount();
}

// ------------------------------------------------------------------ commands

void TMain::SetScreenSize(int size) {
  // Choosing the current size only restores the check mark, which the radio click may have moved.
  if (size == Settings.windowSize) {
    MarkScreenSize(ChooseScreenScale(Settings.windowSize, screen_.width(), screen_.height()).markedSize);
    return;
  }
  // 640 is always allowed. 800 needs 600 rows, 1024 needs 768 and 1280 needs 1024, so 1280 on a
  // 1024x768 screen is refused and the previous mark returns.
  const int needHeight = size == 800 ? 600 : size == 1024 ? 768 : 1024;
  if (size != 640 && (screen_.width() < size || screen_.height() < needHeight)) {
    ShowError("Your current screen resolution does not support " + std::to_string(size) + " x " +
              std::to_string(needHeight) + " pixels.");
    MarkScreenSize(ChooseScreenScale(Settings.windowSize, screen_.width(), screen_.height()).markedSize);
    return;
  }
  Settings.windowSize = size;
  const ScreenScale scale = ChooseScreenScale(size, screen_.width(), screen_.height());
  ScaleFactor = scale.scaleFactor;
  MarkScreenSize(scale.markedSize);
}

void TMain::SetButtonBarMode(int mode) {
  // The mode is stored first, because SetButtonBar reads it from the settings.
  Settings.buttonBar = mode;
  SetButtonBar();
}

void TMain::SetDateFormat(int code) {
  // Choosing the format already in use does nothing; ToggleLeadingZeros always applies.
  if (code == Settings.dateFormat) return;
  Settings.dateFormat = code;
  ApplyDateFormat();
  RefreshTable();
}

void TMain::ToggleLeadingZeros() {
  Settings.dateLeadingZeros = !Settings.dateLeadingZeros;
  ApplyDateFormat();
  RefreshTable();
}

// A refresh posts a record left in edit; one that cannot be stored stays in
// edit and its error is shown, so nothing is thrown back into the menu.
void TMain::RefreshTable() {
  // Without an open table there is nothing to redraw.
  if (!MyTable.Active()) return;
  try {
    MyTable.Refresh();
  } catch (const framework::Exception& e) {
    ShowError(e.Message());
  }
}

void TMain::SetCurrencyFormat(int code) {
  Settings.currencyFormat = code;
  (code == 2 ? MenuCurrencyWin : MenuCurrencyUS)->setChecked(true);
}

// Built on first use. Its screen size is refreshed before every showing, and every update it makes
// refreshes the count.
TMyEdit& TMain::RecordEditor() {
  if (!recordEditor_) {
    recordEditor_ = new TMyEdit(MyTable, PickLists, this);
    recordEditor_->Screen = screen_;
    recordEditor_->AfterUpdate = [this] { DisplayCount(); };
  }
  return *recordEditor_;
}

void TMain::ShowRecordEditor(int mode) {
  if (terminated_) return;
  TMyEdit& editor = RecordEditor();
  // EditMode is set before the dialog runs, and the count is refreshed after it closes.
  EditMode = mode;
  editor.Screen = screen_;
  editor.exec();
  DisplayCount();
}

// A double click edits the current record, as mode 2.
void TMain::ViewerGridDblClick() { ShowRecordEditor(2); }

void TMain::MenuListMaintenanceClick(int list) {
  if (terminated_) return;
  // The list editor works through the record editor, so it is built if needed.
  TMyEditBox box(RecordEditor(), list, this);
  box.Screen = screen_;
  box.exec();
}

void TMain::SetNumericFormat(int code) {
  Settings.numericFormat = code;
  (code == 2 ? MenuNumericWin : MenuNumericUS)->setChecked(true);
}

// ------------------------------------------------- exclusive use of the table

void TMain::ReloadReportList() {
  // Before the report window exists, there is no list to reload.
  if (reportWindow_) reportWindow_->LoadReportBox();
}

void TMain::DropSortIndex() {
  // The index name is cleared first, so the table is not ordered by the tag being deleted.
  MyTable.SetIndexName("");
  try {
    MyTable.DeleteIndex(std::string(kNewIndexName));
  } catch (const EDatabaseError& e) {
    // No tag, or no index file at all: nothing to delete.
    std::error_code ec;
    // Only other errors while an index file exists propagate.
    if (e.ErrorCode() != ORB_ERR_NO_SUCH_INDEX && fs::exists(indexPath_, ec)) throw;
  }
}

void TMain::ReplaceSortIndex() {
  const std::string newIndex(kNewIndexName);
  DropSortIndex();
  // With no sort levels, the table stays in natural order.
  if (sortExpression_.empty()) return;
  MyTable.AddIndex(newIndex, sortExpression_, framework::ixExpression);
  MyTable.SetIndexName(newIndex);
}

// Returns the table to shared use after exclusive work, with the sort tag when there is an
// expression. On failure it falls back to natural order, clearing the error when that succeeds, so
// the result is false only when no open succeeded.
bool TMain::ReopenShared() {
  const std::string newIndex(kNewIndexName);
  std::string failure;
  try {
    MyTable.Close();
    MyTable.SetExclusive(false);
    MyTable.SetIndexName(sortExpression_.empty() ? "" : newIndex);
    try {
      MyTable.Open();
    } catch (const EDatabaseError&) {
      // With no expression there is no tag to add back, so the error goes to the fallback.
      if (sortExpression_.empty()) throw;
      // The tag went missing (an operation stopped between dropping and
      // adding it): add it again.
      MyTable.Close();
      MyTable.SetIndexName("");
      MyTable.AddIndex(newIndex, sortExpression_, framework::ixExpression);
      MyTable.SetIndexName(newIndex);
      MyTable.Open();
    }
  } catch (const framework::Exception& e) {
    failure = e.Message();
  }
  if (!failure.empty()) {
    // Never leave the window without its table: natural order at least.
    try {
      MyTable.Close();
      MyTable.SetExclusive(false);
      MyTable.SetIndexName("");
      MyTable.Open();
      failure.clear();
    } catch (const framework::Exception&) {
    }
  }
  // The viewer options are reapplied after any open, as in SwitchTable.
  if (MyTable.Active()) SetViewerOptions();
  if (!failure.empty()) ShowError(failure);
  DisplayCount();
  return failure.empty();
}

}  // namespace keldro

#include "moc_tmain.cpp"
