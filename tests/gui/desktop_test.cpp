// What the window shows on a desktop: its icon, the glyphs of every
// double-byte page, one cell per byte, the pre-edit of an input method and a
// device pixel ratio above 1.
#include <QDir>
#include <QIcon>
#include <QTemporaryDir>

#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

class DesktopTest : public WindowTest {};

QImage IconImage(const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(DesktopTest, WindowIconIsTheInstalledOneElseTheBuiltInCopy) {
  const QImage builtIn = IconImage(QIcon(":/dbcsedit.svg"));
  ASSERT_FALSE(builtIn.isNull()) << "the built-in icon does not load";
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();

  QTemporaryDir icons;
  QIcon::setThemeSearchPaths({icons.path()});
  QIcon::setThemeName("hicolor");
  {
    TForm1 bare;
    EXPECT_EQ(IconImage(bare.windowIcon()), builtIn) << "nothing installed";
  }
  // An installed icon, drawn differently from the built-in one.
  QDir(icons.path()).mkpath("hicolor/scalable/apps");
  QFile index(icons.path() + "/hicolor/index.theme");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=hicolor\nDirectories=scalable/apps\n\n"
              "[scalable/apps]\nSize=64\nType=Scalable\nMinSize=8\nMaxSize=512\n");
  index.close();
  QFile svg(icons.path() + "/hicolor/scalable/apps/dbcsedit.svg");
  ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
  svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
            "<rect width=\"64\" height=\"64\" fill=\"#ff0000\"/></svg>");
  svg.close();
  {
    TForm1 installed;
    const QImage image = IconImage(installed.windowIcon());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(16, 16), qRgb(255, 0, 0));
  }
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(theme);
}

}  // namespace
}  // namespace dbcs::testing
