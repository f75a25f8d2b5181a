/*
 * Classifies a form's Qt widgets into component kinds and applies the application's shared fonts,
 * color groups and saved geometry to them. FormComponents gives each named widget a sequence
 * number the first time it is seen and returns them in that order. The font, color and dimension
 * routines all walk that same list, so saved per-component state lines up with widgets by
 * position. Alongside are CP1252 text conversion, Windows color decoding, an application-wide
 * filter that lets menu shortcuts win over focused widgets, a snapshot cover for hiding repaints,
 * and help display with a fallback message.
 */
#include "ui_utilities.h"

#include "app_state.h"
#include "platform/text.h"
#include "platform/ui.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

namespace keldro {

ComponentKind KindOf(const QWidget* w) {
  // Most specific classes first: a label is a frame, a check box a button.
  if (qobject_cast<const QPushButton*>(w)) return ComponentKind::Button;
  if (qobject_cast<const QLabel*>(w)) return ComponentKind::Label;
  if (qobject_cast<const QListWidget*>(w)) return ComponentKind::ListBox;
  if (qobject_cast<const QToolButton*>(w)) return ComponentKind::SpeedButton;
  if (qobject_cast<const QTableWidget*>(w)) return ComponentKind::StringGrid;
  if (qobject_cast<const QCheckBox*>(w)) return ComponentKind::CheckBox;
  // A line edit counts as a MaskEdit when it has an input mask or its "maskEdit" property is true;
  // otherwise it is a plain Edit.
  if (const auto* edit = qobject_cast<const QLineEdit*>(w))
    return edit->inputMask().isEmpty() && !edit->property("maskEdit").toBool() ? ComponentKind::Edit
                                                                                : ComponentKind::MaskEdit;
  if (qobject_cast<const QRadioButton*>(w)) return ComponentKind::RadioButton;
  // A group box becomes a RadioGroup only through its "radioGroup" property, since Qt has no
  // separate class for it.
  if (const auto* group = qobject_cast<const QGroupBox*>(w))
    return group->property("radioGroup").toBool() ? ComponentKind::RadioGroup : ComponentKind::GroupBox;
  if (qobject_cast<const QComboBox*>(w)) return ComponentKind::ComboBox;
  if (qobject_cast<const QTabWidget*>(w)) return ComponentKind::TabbedNotebook;
  // This compares the exact meta-object, so only a plain QFrame matches. QFrame subclasses that
  // were not caught above fall through to Other.
  if (w->metaObject() == &QFrame::staticMetaObject)
    return w->property("bevel").toBool() ? ComponentKind::Bevel : ComponentKind::Panel;
  return ComponentKind::Other;
}

// Qt keeps children in stacking order, which raise() and a notebook turning
// its page change: each component gets a number the first time it is seen,
// so that the order, and the design geometry saved by it, stays put.
std::vector<QWidget*> FormComponents(QWidget* form) {
  // The per-widget number and the form's next free number are kept as dynamic properties, so they
  // persist across calls. For example, the first call numbers three widgets 0, 1 and 2 and stores
  // next=3; a widget added later gets 3 even if Qt lists it first.
  static const char* const kSeq = "formComponentSeq";
  int next = form->property("formComponentNext").toInt();
  std::vector<QWidget*> out;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // Unnamed widgets and widgets named with Qt's "qt_" prefix are never components.
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    // Qt's own parts (a tab bar's scroll buttons) are not components; a
    // notebook's pages stand in its stacked widget.
    const QWidget* parent = w->parentWidget();
    // A child of a "qt_" container is skipped unless that container is a QStackedWidget, which is
    // what holds a tab widget's pages.
    if (parent && parent->objectName().startsWith(QLatin1String("qt_")) && !qobject_cast<const QStackedWidget*>(parent))
      continue;
    if (!w->property(kSeq).isValid()) w->setProperty(kSeq, next++);
    out.push_back(w);
  }
  form->setProperty("formComponentNext", next);
  // The sort is by the stored number, not by findChildren order.
  std::stable_sort(out.begin(), out.end(),
                   [](QWidget* a, QWidget* b) { return a->property(kSeq).toInt() < b->property(kSeq).toInt(); });
  return out;
}

QString FromAnsi(std::string_view cp1252) { return QString::fromStdString(platform::Cp1252ToUtf8(cp1252)); }

std::string ToAnsi(const QString& text) { return platform::Utf8ToCp1252(text.toStdString()); }

// The low byte is red, the next is green and the third is blue; the top byte is dropped. For
// example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor WindowsColor(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// Only the family, bold and italic are taken from the settings; the base font's size and other
// attributes stay as they are.
QFont WithFontSettings(QFont base, const SimpleFontSettings& font) {
  base.setFamily(QString::fromStdString(font.name));
  base.setBold(font.bold);
  base.setItalic(font.italic);
  return base;
}

QFont GridFont(const GridFontSettings& font) {
  QFont f(QString::fromStdString(font.name));
  // A size of zero or less leaves the font's default point size in place.
  if (font.size > 0) f.setPointSize(font.size);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikeOut);
  return f;
}

// Only kinds that SharedFontFor maps to Label, Edit or Button get a shared font; the others keep
// the font they have.
void ApplyConfiguredFonts(QWidget* form, const AppSettings& settings) {
  for (QWidget* w : FormComponents(form)) {
    const SimpleFontSettings* shared = nullptr;
    switch (SharedFontFor(KindOf(w))) {
      case SharedFont::Label: shared = &settings.labelFont; break;
      case SharedFont::Edit: shared = &settings.editFont; break;
      case SharedFont::Button: shared = &settings.buttonFont; break;
      case SharedFont::None: break;
    }
    if (shared) w->setFont(WithFontSettings(w->font(), *shared));
  }
}

namespace {

std::vector<ComponentState> StatesOf(const std::vector<QWidget*>& widgets) {
  std::vector<ComponentState> states;
  for (QWidget* w : widgets) {
    const QRect g = w->geometry();
    // The bounds are the widget's geometry in its parent's coordinates. The font size is
    // pointSize(), which Qt reports as -1 for a font set in pixels.
    states.push_back({KindOf(w), {g.x(), g.y(), g.width(), g.height()}, w->font().pointSize()});
  }
  return states;
}

}  // namespace

bool SaveFormDimensions(QWidget* form, FormDimensions& dims) {
  return dims.Save(form->width(), form->height(), StatesOf(FormComponents(form)));
}

void RestoreFormDimensions(QWidget* form, const FormDimensions& dims, double scaleFactor, QSize screen) {
  const std::vector<QWidget*> widgets = FormComponents(form);
  const QRect frame = form->frameGeometry();
  const QRect client = form->geometry();
  // Frame size minus client size gives the window border's width and height, which Restore takes
  // into account when placing the form on the screen.
  const FormDimensions::Placement p =
      dims.Restore(StatesOf(widgets), scaleFactor, screen.width(), screen.height(),
                   frame.width() - client.width(), frame.height() - client.height());
  form->resize(p.clientWidth, p.clientHeight);
  for (size_t i = 0; i < widgets.size(); ++i) {
    // This assumes Restore returns one component per state passed in, in the same order as
    // widgets.
    const ComponentState& c = p.components[i];
    // The font first: a notebook lays its tabs out for the font it has when resized.
    if (c.fontSize > 0 && c.kind != ComponentKind::Bevel && c.kind != ComponentKind::Other) {
      QFont f = widgets[i]->font();
      f.setPointSize(c.fontSize);
      widgets[i]->setFont(f);
    }
    widgets[i]->setGeometry(c.bounds.left, c.bounds.top, c.bounds.width, c.bounds.height);
  }
  // The form is moved only after it and its children are sized, to the position Restore worked
  // out.
  form->move(p.left, p.top);
}

namespace {

// The roles are changed on a copy of the palette, which is then set back. With fill set,
// autoFillBackground makes Qt actually paint the Window role behind the widget.
void Paint(QWidget* w, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles, bool fill) {
  QPalette p = w->palette();
  for (const auto& [role, color] : roles) p.setColor(role, color);
  w->setPalette(p);
  if (fill) w->setAutoFillBackground(true);
}

}  // namespace

void ApplyColorGroup(QWidget* form, const ColorScheme& group) {
  // Slots in the scheme are indexed as follows: 0 is the background, 1 and 2 the titles, 3-4
  // edits, 5-6 combo boxes, 7-8 lists and grids, 9-10 radio buttons, and 11-12 check boxes.
  auto color = [&group](int i) { return WindowsColor(group.colors[static_cast<size_t>(i)]); };
  const QColor back = color(0);
  Paint(form, {{QPalette::Window, back}}, true);
  // Notebook pages carry no name: they take the window's background too.
  for (QTabWidget* tabs : form->findChildren<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) Paint(tabs->widget(i), {{QPalette::Window, back}}, true);
  for (QWidget* w : FormComponents(form)) {
    // A widget whose "majorTitle" property is true takes color 1 for its text; every other widget
    // takes color 2.
    const QColor title = color(w->property("majorTitle").toBool() ? 1 : 2);
    switch (KindOf(w)) {
      case ComponentKind::Label:
      case ComponentKind::GroupBox:
      case ComponentKind::RadioGroup:
        Paint(w, {{QPalette::Window, back}, {QPalette::WindowText, title}}, true);
        break;
      case ComponentKind::Edit:
      case ComponentKind::MaskEdit: Paint(w, {{QPalette::Base, color(3)}, {QPalette::Text, color(4)}}, false); break;
      case ComponentKind::ComboBox:
        Paint(w,
              {{QPalette::Base, color(5)}, {QPalette::Text, color(6)}, {QPalette::Button, color(5)},
               {QPalette::ButtonText, color(6)}},
              false);
        break;
      case ComponentKind::ListBox:
      case ComponentKind::StringGrid:
        Paint(w, {{QPalette::Base, color(7)}, {QPalette::Text, color(8)}}, false);
        break;
      // Buttons draw on the Button roles.
      case ComponentKind::RadioButton:
        Paint(w,
              {{QPalette::Window, color(9)}, {QPalette::Button, color(9)}, {QPalette::WindowText, color(10)},
               {QPalette::ButtonText, color(10)}},
              true);
        break;
      case ComponentKind::CheckBox:
        Paint(w,
              {{QPalette::Window, color(11)}, {QPalette::Button, color(11)}, {QPalette::WindowText, color(12)},
               {QPalette::ButtonText, color(12)}},
              true);
        break;
      default: break;
    }
  }
}

void ApplyColorGroup(QWidget* form, int group) {
  // Groups are numbered from 1. Any value outside 1..kColorGroupCount falls back to group 1, so 0
  // or 99 both read Settings.colors[0].
  if (group < 1 || group > kColorGroupCount) group = 1;
  ApplyColorGroup(form, Settings.colors[static_cast<size_t>(group - 1)]);
}

namespace {

class MenuShortcutsFilter : public QObject {
 public:
  MenuShortcutsFilter(QWidget* window, QMenuBar* menu) : QObject(window), window_(window), menu_(menu) {}

 protected:
  // On ShortcutOverride, a focused widget may take a key for itself. Returning true with the event
  // ignored stops that claim, so an enabled menu action with the same shortcut fires instead. Only
  // widgets inside window_ are affected.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_ || !menu_) return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* a : menu_->findChildren<QAction*>())
      if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
        event->ignore();  // not overridden: the shortcut runs
        return true;
      }
    return false;
  }

 private:
  QWidget* window_;
  // With a QPointer, a menu bar that has been deleted reads as null, and the filter then lets
  // every key through.
  QPointer<QMenuBar> menu_;
};

}  // namespace

void MenuShortcutsFirst(QWidget* window, QMenuBar* menu) {
  // Installed on the application, the filter sees events for every object. Parenting it to the
  // window deletes it along with the window.
  qApp->installEventFilter(new MenuShortcutsFilter(window, menu));
}

// The cover is a label placed in the parent at the widget's geometry and raised above the widget,
// holding a grab of it, while the widget's own updates are switched off. With no parent or a
// hidden widget, nothing is done and the destructor does nothing either.
FrozenView::FrozenView(QWidget* widget) : widget_(widget) {
  if (!widget_ || !widget_->parentWidget() || !widget_->isVisible()) return;
  auto* picture = new QLabel(widget_->parentWidget());
  picture->setAttribute(Qt::WA_OpaquePaintEvent);
  picture->setPixmap(widget_->grab());
  picture->setGeometry(widget_->geometry());
  picture->show();
  picture->raise();
  picture_ = picture;
  widget_->setUpdatesEnabled(false);
}

FrozenView::~FrozenView() {
  if (!picture_) return;
  // Updates are switched back on before the cover is removed, and update() then repaints the
  // widget as it now stands.
  widget_->setUpdatesEnabled(true);
  delete picture_;
  widget_->update();
}

bool ShowHelp(std::string_view keyword) {
  namespace ui = platform::ui;
  ui::HelpRequest request;
  request.file = (ProgramDir / "KELDRO.HLP").string();
  // An empty keyword asks for the help contents; otherwise the help is opened at the keyword.
  request.command = keyword.empty() ? ui::HelpCommand::Contents : ui::HelpCommand::Keyword;
  request.keyword = std::string(keyword);
  const ui::HelpResult result = ui::Current().Help(request);
  if (result == ui::HelpResult::Opened) return true;
  const std::string page = ui::HelpPage(request);
  std::string text;
  // Returns true only when the help opened. Otherwise the message tells apart a page that exists
  // but failed to open from help that is not installed, naming the page in each case.
  if (result == ui::HelpResult::NotOpened)
    text = "The help page " + page + " is installed but could not be opened.  Open it in a web browser.";
  else if (keyword.empty())
    text = "The help contents are not installed (" + page + ").";
  else
    text = "The help page for \"" + request.keyword + "\" is not installed (" + page + ").";
  ui::ShowMessage(text, "Help", ui::Buttons::Ok, ui::Icon::Information);
  return false;
}

}  // namespace keldro
