// The speed buttons' icons under a bare platform (no icon theme): the
// program's own, each meaning its command, none a style's stock picture and
// no two alike; the panel is kept as a picture in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "shot_path.h"
#include "speed_icons.h"
#include "tmain.h"
#include "window_test.h"

namespace keldro {
namespace {

using testing_support::TempRoot;

// Keeps the window in a unique_ptr so that TearDown can destroy it first and the base fixture's
// own teardown runs only after the window is gone.
class SpeedButtonsTest : public WindowTest {
 protected:
  void TearDown() override {
    main.reset();
    WindowTest::TearDown();
  }
  std::unique_ptr<TMain> main;
};

// Converts to ARGB32 so that images from the buttons, the program's icon source and the style
// compare pixel for pixel. QImage equality also compares formats.
QImage Picture(const QIcon& icon, int size) {
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels that are not fully transparent.
int Drawn(const QImage& image) {
  // Counts the pixels whose alpha is non-zero. At 24 px, the check below wants more than 24*24/8 =
  // 72 of the 576 pixels drawn.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) != 0;
  return n;
}

TEST_F(SpeedButtonsTest, EveryIconIsItsOwnAndNoneIsAStockPicture) {
  // With no theme, or only the hicolor fallback, no button icon can come from an icon theme.
  ASSERT_TRUE(QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") << QIcon::themeName().toStdString();
  // The INI is written before the window starts, so that start-up reads it with tips turned off.
  TempRoot::WriteFile(platform::WindowsDir() / "KELDRO.INI", "[Misc]\r\nShow Tips=No\r\n");
  main = std::make_unique<TMain>(TMain::StartOptions{{"keldro"}, QSize(1280, 1024)});
  ASSERT_FALSE(main->Terminated());
  main->show();
  QApplication::processEvents();

  const std::vector<std::pair<QToolButton*, const char*>> buttons = {
      {main->SpeedNew, "New Database"},         {main->SpeedOpen, "Open Database"},
      {main->SpeedAdd, "Add Record"},           {main->SpeedEdit, "Edit Record"},
      {main->SpeedCopy, "Copy Record"},         {main->SpeedDelete, "Delete Record"},
      {main->SpeedImport, "Import Records"},    {main->SpeedExport, "Export Records"},
      {main->SpeedSearch, "Search Records"},    {main->SpeedEndSearch, "End Search"},
      {main->SpeedLocate, "Locate Record"},     {main->SpeedLocateNext, "Locate Next Record"},
      {main->SpeedReports, "Reports"},          {main->SpeedViewer, "Viewer Configuration"},
      {main->SpeedSortOrder, "Set Sorting Order"}, {main->SpeedColor, "Color Setup"},
      {main->SpeedHelp, "Help"},
  };
  const int size = 24;
  std::vector<QImage> stock;
  // Collects every standard pixmap the window's style offers, up to SP_TabCloseButton, and skips
  // the null ones. The assertion below makes sure the comparison runs against a real set rather
  // than an empty one.
  for (int sp = 0; sp <= static_cast<int>(QStyle::SP_TabCloseButton); ++sp) {
    const QIcon icon = main->style()->standardIcon(static_cast<QStyle::StandardPixmap>(sp));
    if (!icon.isNull()) stock.push_back(Picture(icon, size));
  }
  ASSERT_GT(stock.size(), 20u);
  std::vector<QImage> seen;
  for (const auto& [button, hint] : buttons) {
    SCOPED_TRACE(hint);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip().toStdString(), hint);
    // Each button's picture is rendered at the same size and format as the stock ones, so that
    // QImage equality can decide sameness.
    const QImage picture = Picture(button->icon(), size);
    // The program's own picture, drawn, not an empty square.
    EXPECT_EQ(picture, Picture(OwnSpeedButtonIcon(button->objectName().toStdString()), size));
    EXPECT_GT(Drawn(picture), size * size / 8);
    for (const QImage& s : stock) EXPECT_NE(picture, s);
    // The seen list grows by one per button, so each pair of buttons is compared once. Two
    // commands sharing a picture fail here.
    for (const QImage& other : seen) EXPECT_NE(picture, other);
    seen.push_back(picture);
  }
  main->SpeedPanel->grab().save(QString::fromStdString(testing_support::ShotPath("speed_buttons.png")));
  // The strip is 48 px per button: 17 buttons make it 816 by 48.
  QImage large(48 * static_cast<int>(buttons.size()), 48, QImage::Format_ARGB32);
  large.fill(Qt::white);
  {
    QPainter p(&large);
    for (size_t i = 0; i < buttons.size(); ++i)
      p.drawPixmap(static_cast<int>(i) * 48, 0, buttons[i].first->icon().pixmap(48, 48));
  }
  large.save(QString::fromStdString(testing_support::ShotPath("speed_buttons_48.png")));
}

// The menu bar's extension button is drawn as the style draws it, and
// making the bar reads no picture for it.
TEST_F(SpeedButtonsTest, TheExtensionButtonsLookAsTheStyleDrawsThemAndAreReadOnlyWhenDrawn) {
  const QString before = QApplication::style()->name();
  // A fresh instance of the current style, made before the style is replaced, serves as the
  // reference for how the style itself draws.
  std::unique_ptr<QStyle> plain(QStyleFactory::create(before));
  DrawExtensionIconsWhenShown();
  // The same style behind it.
  auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->baseStyle()->name(), before);
  for (QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    SCOPED_TRACE(static_cast<int>(which));
    const QIcon later = QApplication::style()->standardIcon(which);
    // Sizes 12, 16 and 32 check that the proxy hands back the style's own picture at every size
    // asked.
    for (int size : {12, 16, 32}) EXPECT_EQ(Picture(later, size), Picture(plain->standardIcon(which), size)) << size;
  }
  // Any other icon is the style's own at once.
  EXPECT_EQ(Picture(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton), 16),
            Picture(plain->standardIcon(QStyle::SP_DialogOkButton), 16));
  QMenuBar bar;
  bar.addMenu("&File");
  // The extension button is found by Qt's object name for it, and its icon must match the plain
  // style's horizontal extension picture.
  auto* extension = bar.findChild<QToolButton*>("qt_menubar_ext_button");
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(Picture(extension->icon(), 16), Picture(plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16));
  // Puts back a plain instance of the same style, so that later tests do not run under the proxy.
  QApplication::setStyle(QStyleFactory::create(before));
}

}  // namespace
}  // namespace keldro
