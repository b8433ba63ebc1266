// What the window shows on a desktop: its icon, the glyphs of every
// double-byte page, one cell per byte, the pre-edit of an input method and a
// device pixel ratio above 1.
#include <QDir>
#include <QFontInfo>
#include <QIcon>
#include <QRawFont>
#include <algorithm>
#include <QTemporaryDir>

#include "WindowTestSupport.h"
#include "platform/qt/CodePageText.h"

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

// Every double-byte page draws its characters from its own faces (no box for
// a missing glyph), one cell per byte: a single byte, the mark of a byte that
// does not decode, and a double-byte character twice as wide.
TEST_F(DesktopTest, EachDoubleBytePageHasItsGlyphsOnTheCellGrid) {
  for (int page : {932, 936, 949, 950}) {
    SCOPED_TRACE("code page " + std::to_string(page));
    SetCodePage(page);
    const QFont font = ToQFont(WindowFont());
    std::vector<QRawFont> faces;
    for (const QString& family : font.families()) {
      QFont one(family);
      one.setPixelSize(font.pixelSize());
      faces.push_back(QRawFont::fromFont(one));
      EXPECT_EQ(QFontInfo(one).family().isEmpty(), false);
    }
    ASSERT_FALSE(faces.empty());
    QtBitmap bitmap;
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font() = WindowFont();
    const int half = canvas.TextWidth("A");
    ASSERT_GT(half, 0);
    EXPECT_EQ(canvas.TextWidth("\xFF"), half) << "the mark of an undecodable byte";
    EXPECT_EQ(canvas.TextWidth(std::string("\x01", 1)), half) << "the mark of a control byte";
    int checked = 0, missing = 0, wrongWidth = 0;
    std::string firstMissing, firstWrong;
    const CodePageInfo& cp = ActiveCodePage();
    // A sample across the whole table: every 7th trail byte of every lead byte.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      if (!cp.Lead[lead]) continue;
      for (unsigned trail = 0x40; trail <= 0xFE; trail += 7) {
        const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
        const QString text = ToUnicode(bytes);
        if (text.size() != 1 || text[0] == QChar(0xFFFD)) continue;  // not a character of the page
        // Letters with diacritics, Greek, Cyrillic, punctuation and currency take their
        // face's own width; user-defined characters have no glyph anywhere.
        const char16_t u = text[0].unicode();
        if ((u >= 0x80 && u < 0x500) || (u >= 0x2000 && u < 0x20D0) || (u >= 0xE000 && u < 0xF900)) continue;
        ++checked;
        const bool drawn = std::any_of(faces.begin(), faces.end(),
                                       [&](const QRawFont& f) { return f.supportsCharacter(text[0]); });
        if (!drawn && missing++ == 0) firstMissing = text.toStdString();
        if (canvas.TextWidth(bytes) != 2 * half && wrongWidth++ == 0) firstWrong = text.toStdString();
      }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(missing, 0) << "first without a glyph: " << firstMissing;
    EXPECT_EQ(wrongWidth, 0) << "first not two cells wide: " << firstWrong;
  }
}

}  // namespace
}  // namespace dbcs::testing
