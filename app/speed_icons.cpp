/*
 * Builds the speed-button icons so that no theme lookup or picture work happens until an icon is
 * first painted or measured. A table maps each button's object name to a theme icon name and a
 * compiled-in SVG, and MakeIcon wraps a matching row in SpeedIconEngine. That engine asks the
 * theme once, and when the theme has no icon it renders the SVG and caches one pixmap per pixel
 * size. StyleIconWhenDrawn defers a style's standard icon in the same way. The proxy style hands
 * that deferred icon out only for the two tool bar extension pixmaps, and
 * DrawExtensionIconsWhenShown installs the proxy over a new instance of the current style.
 */
#include "speed_icons.h"

#include <map>
#include <memory>
#include <utility>

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QSvgRenderer>

namespace keldro {

namespace {

// One table row: the object name Find matches, the theme icon name and the resource base name. All
// three point at literals, so an engine can keep the pointers for the program's life.
struct SpeedIcon {
  std::string_view button;
  const char* theme;  // the freedesktop icon name
  const char* own;    // the program's picture, in its resources
};

// The button strings must equal the object names the main window gives its tool buttons; a name
// not listed here gets a null icon.
constexpr SpeedIcon kSpeedIcons[] = {
    {"SpeedNew", "document-new", "new-database"},
    {"SpeedOpen", "document-open", "open-database"},
    {"SpeedAdd", "list-add", "add-record"},
    {"SpeedEdit", "document-edit", "edit-record"},
    {"SpeedCopy", "edit-copy", "copy-record"},
    {"SpeedDelete", "edit-delete", "delete-record"},
    {"SpeedImport", "document-import", "import-records"},
    {"SpeedExport", "document-export", "export-records"},
    {"SpeedSearch", "system-search", "search-records"},
    {"SpeedEndSearch", "edit-clear", "end-search"},
    {"SpeedLocate", "edit-find", "locate-record"},
    {"SpeedLocateNext", "go-next", "locate-next-record"},
    {"SpeedReports", "document-print", "reports"},
    {"SpeedViewer", "preferences-system", "viewer-configuration"},
    {"SpeedSortOrder", "view-sort-ascending", "sort-order"},
    {"SpeedColor", "preferences-desktop-theme", "color-setup"},
    {"SpeedHelp", "help-contents", "help"},
};

// Linear scan of the 17 rows. The first exact match wins, and nullptr means the name is unknown.
const SpeedIcon* Find(std::string_view button) {
  for (const SpeedIcon& i : kSpeedIcons)
    if (i.button == button) return &i;
  return nullptr;
}

// Draws one picture at the size asked for, when asked: the theme's icon if
// the theme has one (looked for once), else the program's own SVG. The
// disabled and selected looks are the style's, as for any other icon.
class SpeedIconEngine : public QIconEngine {
 public:
  // Stores the two name pointers as given; the table's static literals keep them valid.
  SpeedIconEngine(const char* theme, const char* own, bool useTheme)
      : theme_(theme), own_(own), useTheme_(useTheme) {}

  // A clone carries only the names and the theme choice, so it looks the theme up again and starts
  // with an empty picture cache.
  QIconEngine* clone() const override { return new SpeedIconEngine(theme_, own_, useTheme_); }
  QString key() const override { return QStringLiteral("SpeedIconEngine"); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // A painter without a device counts as ratio 1; on a ratio-2 screen a 24x24 rect asks for a
    // 48x48 pixmap.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture = scaledPixmap(rect.size(), mode, state, ratio);
    painter->drawPixmap(rect, picture);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // Scale 1.5 at 24x24 keys the cache at 36x36. Normal and Active return the cached picture.
  // Disabled and Selected are generated from it by the application style on every call and are not
  // cached.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    if (const QIcon* themed = Themed()) return themed->pixmap(size, scale, mode, state);
    const QSize pixels = size * scale;
    // operator[] inserts an empty pixmap on the first request for a size, which the isNull test
    // below then fills.
    QPixmap& normal = drawn_[{pixels.width(), pixels.height()}];
    if (normal.isNull()) normal = Draw(pixels);
    normal.setDevicePixelRatio(scale);
    if (mode == QIcon::Normal || mode == QIcon::Active) return normal;
    QStyleOption option;
    option.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, normal, &option);
  }

  // Without a theme icon the picture is square and fits the smaller side: a 32x24 request answers
  // 24x24.
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (const QIcon* themed = Themed()) return themed->actualSize(size, mode, state);
    const int side = qMin(size.width(), size.height());
    return {side, side};
  }

  // Never null, even when the SVG cannot be read; the icon then draws transparent.
  bool isNull() override { return false; }

 private:
  // The lookup runs at most once, and a miss is remembered too. A theme icon that reports no
  // available sizes is treated as absent.
  const QIcon* Themed() {
    if (!useTheme_) return nullptr;
    if (!looked_) {
      looked_ = true;
      QIcon icon = QIcon::fromTheme(QLatin1String(theme_));
      if (!icon.isNull() && !icon.availableSizes().isEmpty()) themed_ = std::make_unique<QIcon>(std::move(icon));
    }
    return themed_.get();
  }

  // The SVG is stretched over the whole pixmap. An unreadable resource leaves it fully transparent
  // rather than failing.
  QPixmap Draw(const QSize& pixels) const {
    QPixmap picture(pixels);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/speed/%1.svg").arg(QLatin1String(own_)));
    if (svg.isValid()) {
      QPainter painter(&picture);
      painter.setRenderHint(QPainter::Antialiasing);
      svg.render(&painter);
    }
    return picture;
  }

  const char* theme_;
  const char* own_;
  bool useTheme_;
  bool looked_ = false;
  std::unique_ptr<QIcon> themed_;
  // One entry per distinct pixel size asked for; entries are never removed.
  std::map<std::pair<int, int>, QPixmap> drawn_;
};

// An unknown button gives a null QIcon, so the widget simply shows no icon.
QIcon MakeIcon(std::string_view button, bool useTheme) {
  const SpeedIcon* i = Find(button);
  return i ? QIcon(new SpeedIconEngine(i->theme, i->own, useTheme)) : QIcon();
}

// The style's own icon, asked of it when first drawn or measured.
class StyleIconWhenDrawn : public QIconEngine {
 public:
  // The style is held through QPointer, so a deleted style reads as null instead of dangling.
  StyleIconWhenDrawn(QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

  QIconEngine* clone() const override { return new StyleIconWhenDrawn(style_, which_); }
  QString key() const override { return QStringLiteral("StyleIconWhenDrawn"); }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Real().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Real().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Real().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Real().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Real().availableSizes(mode, state);
  }
  bool isNull() override { return Real().isNull(); }

 private:
  // Asks the style once, on the first draw or measurement. If the style is already gone, real_
  // stays a null icon and every call answers as null.
  const QIcon& Real() {
    if (!asked_) {
      asked_ = true;
      if (style_) real_ = style_->standardIcon(which_);
    }
    return real_;
  }

  QPointer<QStyle> style_;
  QStyle::StandardPixmap which_;
  bool asked_ = false;
  QIcon real_;
};

// Overrides only standardIcon; every other request goes straight through to the wrapped style.
class ExtensionIconsWhenShown : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    // The deferred icon asks baseStyle(), not this proxy, so answering it does not re-enter this
    // override.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
      return QIcon(new StyleIconWhenDrawn(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
  }
};

}  // namespace

// Makes a new instance of the current style by name, because QProxyStyle takes ownership of its
// base. If the factory cannot make it, the application keeps its style unchanged.
void DrawExtensionIconsWhenShown() {
  // The style the application chose (its default, or the one asked for).
  if (QStyle* same = QStyleFactory::create(QApplication::style()->name()))
    QApplication::setStyle(new ExtensionIconsWhenShown(same));
}

// Never consults the theme: always the compiled-in picture.
QIcon OwnSpeedButtonIcon(std::string_view button) { return MakeIcon(button, false); }

// Tries the theme first, then falls back to the compiled-in picture.
QIcon SpeedButtonIcon(std::string_view button) { return MakeIcon(button, true); }

}  // namespace keldro
