// The code page chosen at Open: what the view, the clipboard and a screen
// reader decode follow it, the page in force is named on the window, and
// single-byte pages give every byte one half-width cell.
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QStatusBar>
#include <optional>

#include "WindowTestSupport.h"
#include "platform/CodePageGuess.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/QtClipboard.h"

using namespace dbcs;
using namespace dbcs::testing;

namespace {

class CodePageWindowTest : public WindowTest {
 protected:
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    WindowTest::TearDown();
  }

  // Opens path through the dialog with Page (or Automatic) chosen.
  void OpenIn(const std::string& path, int page) {
    AnswerOpenDialog([&] { form->Open1->trigger(); },
                     [&](QDialog& d) {
                       auto* name = d.findChild<QLineEdit*>("fileNameEdit");
                       auto* choice = d.findChild<QComboBox*>("codePageChoice");
                       ASSERT_NE(name, nullptr);
                       ASSERT_NE(choice, nullptr);
                       // It offers the page in force first.
                       EXPECT_EQ(choice->currentData().toInt(), ActiveCodePage().Number);
                       choice->setCurrentIndex(choice->findData(page));
                       name->setText(QFile::decodeName(path.c_str()));
                       d.accept();
                     });
  }
  // The first line as copied to the clipboard.
  QString CopiedLine() {
    QTest::keyClick(form.get(), Qt::Key_Home);
    QTest::keyClick(form.get(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
  }
  QString ReadOut() { return form->ViewText().Current().Text.section('\n', 0, 0); }
  QString Named() {
    EXPECT_EQ(form->accessibleDescription(), form->StatusBar1->toolTip());
    return form->StatusBar1->toolTip();
  }

  QtClipboard clipboard;
  ScopedClipboard scoped{&clipboard};
};

// C0 C1 is two half-width katakana in 932 and two Cyrillic capitals in 1251.
TEST_F(CodePageWindowTest, TheChosenPageDecodesTheViewTheClipboardAndTheReadOutText) {
  const std::string path = dir.Write("two.txt", "\xC0\xC1");
  EXPECT_EQ(Named(), "Code page 932 (Japanese, Shift-JIS)");
  const struct {
    int page;
    QString text;
    QString name;
  } cases[] = {
      {1251, QString::fromUtf8("АБ"), "Code page 1251 (Cyrillic)"},
      {932, QString::fromUtf8("ﾀﾁ"), "Code page 932 (Japanese, Shift-JIS)"},
      {1251, QString::fromUtf8("АБ"), "Code page 1251 (Cyrillic)"},
  };
  QImage previous;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    OpenIn(path, c.page);
    EXPECT_EQ(ActiveCodePage().Number, c.page);
    EXPECT_EQ(Named(), c.name);
    EXPECT_EQ(ReadOut(), c.text);
    EXPECT_EQ(form->PaintBox1->Canvas().CurrentQFont().families(), ToQFont(WindowFont()).families());
    const QImage view = View();
    EXPECT_NE(view, previous);  // drawn in the other page's glyphs
    previous = view;
    EXPECT_EQ(CopiedLine(), c.text);
  }
}

TEST_F(CodePageWindowTest, AutomaticPicksThePageTheFileIsIn) {
  const std::string japanese = dir.Write("ja.txt", "\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96\x7B\x8C\xEA\x82\xC5\x82\xB7\x81\x42");
  const std::string russian = dir.Write("ru.txt", "\xDD\xF2\xEE \xF0\xF3\xF1\xF1\xEA\xE8\xE9 \xF2\xE5\xEA\xF1\xF2.");
  OpenIn(russian, kAutomaticCodePage);
  EXPECT_EQ(ActiveCodePage().Number, 1251);
  EXPECT_EQ(ReadOut(), QString::fromUtf8("Это русский текст."));
  OpenIn(japanese, kAutomaticCodePage);
  EXPECT_EQ(ActiveCodePage().Number, 932);
  EXPECT_EQ(ReadOut(), QString::fromUtf8("これは日本語です。"));
}

TEST_F(CodePageWindowTest, AFailedOpenKeepsThePage) {
  Load({"\xC0\xC1"});
  const QImage view = View();
  for (int page : {1251, kAutomaticCodePage}) {
    SCOPED_TRACE(page);
    ErrorBoxOf([&] { OpenIn(dir.Path("missing.txt"), page); });
    EXPECT_EQ(ActiveCodePage().Number, 932);
    EXPECT_EQ(Named(), "Code page 932 (Japanese, Shift-JIS)");
    EXPECT_EQ(ReadOut(), QString::fromUtf8("ﾀﾁ"));
    EXPECT_EQ(View(), view);
  }
}

// The caret after the same number of letters stands at the same x in every
// single-byte page, N half cells from the line's start, whatever widths the
// script's glyphs have in the faces.
TEST_F(CodePageWindowTest, EverySingleByteCharacterIsOneHalfCellInEverySingleBytePage) {
  const struct {
    int page;
    const char* text;
  } samples[] = {
      {1250, "Příliš žluťoučký kůň"}, {1251, "Съешь же ещё этих мя"}, {1252, "“Déjà vu” – naïve —é"},
      {1253, "Ξεσκεπάζω την ψυχοφθ"}, {1254, "Pijamalı hasta yağız"}, {1255, "דג סקרן שט בים מאוכז"},
      {1256, "صِف خَلقَ خَودِ كَمِثلِ"}, {1257, "Įlinkdama fechtuotojo"}, {1258, "Tiếng Việt có dấu ạ"},
      {874, "เป็นมนุษย์สุดประเสริฐเลิศคุณค่า"},
  };
  constexpr int N = 18;
  std::optional<int> first;
  for (const auto& s : samples) {
    SCOPED_TRACE(s.page);
    std::string bytes;
    {
      CodePageScope page(s.page);
      bytes = FromUnicode(QString::fromUtf8(s.text)).substr(0, N);
    }
    ASSERT_EQ(bytes.size(), static_cast<size_t>(N));
    OpenIn(dir.Write("letters.txt", bytes), s.page);
    ASSERT_EQ(ActiveCodePage().Number, s.page);
    QTest::keyClick(form.get(), Qt::Key_Home);
    form->PaintBox1->repaint();
    const int start = form->CaretPoint().x();
    QTest::keyClick(form.get(), Qt::Key_End);
    form->PaintBox1->repaint();
    const int width = form->CaretPoint().x() - start;
    EXPECT_EQ(width, N * QFontMetrics(ToQFont(WindowFont())).horizontalAdvance(QLatin1Char('0')));
    if (!first) first = width;
    EXPECT_EQ(width, *first);
  }
}

}  // namespace
