// The clipboard on Qt's offscreen platform: this program's own copies, and text
// that "another program" put there as plain Unicode text only.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <string>
#include <thread>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "QtTestSupport.h"
#include "platform/Exceptions.h"
#include "platform/LineText.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/QtClipboard.h"

using namespace dbcs;
using namespace dbcs::testing;

namespace {

class QtClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { system().clear(QClipboard::Clipboard); }
  static QClipboard& system() { return *QGuiApplication::clipboard(); }
  // What another program offers: plain text and nothing else.
  static void OtherProgramCopies(const QString& text) { system().setText(text, QClipboard::Clipboard); }

  CodePageScope cp{932};
  QtClipboard clipboard;
};

TEST_F(QtClipboardTest, OwnBytesComeBackExactlyAndOthersSeeUnicode) {
  // A good character, bytes that do not decode, a lone lead byte, a line break.
  const std::string bytes = "\x82\xa0\x85\x40x\r\ny\x82";
  clipboard.SetAsText(bytes);
  EXPECT_EQ(Escaped(clipboard.AsText()), Escaped(bytes));
  const QString R(1, QChar(0xFFFD));
  EXPECT_EQ(system().text(), QString::fromUtf8("あ") + R + "x\ny" + R);  // LF for other programs
  EXPECT_EQ(system().mimeData()->data(QtClipboard::BytesMimeType()).toStdString(), bytes);
}

TEST_F(QtClipboardTest, TextFromAnotherProgram) {
  struct Case {
    QString text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", "plain ASCII"},
      {QString::fromUtf8("日本語"), "\x93\xfa\x96\x7b\x8c\xea"},
      {QString::fromUtf8("é😀あ"), "??\x82\xa0"},  // no CP932 form: one '?' each
      {QString("ab") + QChar(0) + "cd", "ab"},      // stops at the first zero
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},          // CR LF kept as it is
      {"one\ntwo\n", "one\ntwo\n"},                  // and LF
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escaped(c.bytes));
    OtherProgramCopies(c.text);
    EXPECT_EQ(Escaped(clipboard.AsText()), Escaped(c.bytes));
  }
}

TEST_F(QtClipboardTest, NoTextReadsAsEmpty) {
  EXPECT_EQ(clipboard.AsText(), "");  // cleared in SetUp
  auto image = new QMimeData;
  image->setData("image/png", QByteArray("\x89PNG", 4));
  system().setMimeData(image, QClipboard::Clipboard);
  EXPECT_EQ(clipboard.AsText(), "");
}

TEST_F(QtClipboardTest, WritingStopsAtTheFirstZeroByte) {
  clipboard.SetAsText(std::string("ab\0cd", 5));
  EXPECT_EQ(clipboard.AsText(), "ab");
  EXPECT_EQ(system().text(), "ab");
}

// Bytes copied under another code page mean other characters here: the plain
// text is read instead.
TEST_F(QtClipboardTest, BytesOfAnotherCodePageAreNotTakenAsTheyAre) {
  clipboard.SetAsText("\x82\xa0");
  CodePageScope western(1252);
  EXPECT_EQ(clipboard.AsText(), "?");
}

TEST_F(QtClipboardTest, HundredMegabytesBothWays) {
  const QString line = QString::fromUtf8("abcdefghあいう\r\n");
  const std::string lineBytes = "abcdefgh\x82\xa0\x82\xa2\x82\xa4\r\n";  // 16 bytes
  const int lines = 100 * 1000 * 1000 / 16;
  std::string bytes;
  bytes.reserve(lineBytes.size() * lines);
  for (int i = 0; i < lines; ++i) bytes += lineBytes;

  OtherProgramCopies(line.repeated(lines));
  EXPECT_TRUE(clipboard.AsText() == bytes);  // no 100 MB diff on failure

  system().clear(QClipboard::Clipboard);
  clipboard.SetAsText(bytes);
  EXPECT_TRUE(clipboard.AsText() == bytes);
  EXPECT_EQ(system().text().size(), (line.size() - 1) * lines);  // LF alone
}

long long ResidentBytes() {
  long long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// The text for other programs is made when asked for, not kept beside the bytes.
TEST_F(QtClipboardTest, ACopyHoldsOnlyItsBytes) {
  std::string bytes;
  for (int i = 0; i < (64 << 20) / 8; ++i) bytes += "ab\x82\xa0" "cd\r\n";
  const long long before = ResidentBytes();
  clipboard.SetAsText(bytes);
  const long long grown = ResidentBytes() - before;
  EXPECT_LT(grown, static_cast<long long>(bytes.size()) * 5 / 4) << grown / (1 << 20) << " MiB";
  EXPECT_EQ(system().text().size(), static_cast<qsizetype>(bytes.size()) / 8 * 6);
}

// A copy held as lines, outliving the lines it was copied from: its bytes are
// written out when asked for, lines joined by CR LF for this program and by
// LF for others.
TEST_F(QtClipboardTest, ACopyHeldAsLinesIsWrittenOutWhenAskedFor) {
  {
    TStringList document;
    document.SetText("\x82\xa0one\r\ntwo\nthree\r\x85\x40");
    document.Add("");  // the copy ends at a line's start
    TStringList copy;
    document.CopyLinesTo(copy, 0, document.Count());
    clipboard.SetAsLines(std::make_shared<const TLineText>(copy, "\r\n"));
  }
  const std::string bytes = "\x82\xa0one\r\ntwo\r\nthree\r\n\x85\x40\r\n";
  EXPECT_EQ(Escaped(clipboard.AsText()), Escaped(bytes));
  EXPECT_EQ(system().text(), QString::fromUtf8("あone\ntwo\nthree\n") + QChar(0xFFFD) + "\n");
  EXPECT_EQ(system().mimeData()->data(QtClipboard::BytesMimeType()).toStdString(), bytes);
}

TEST_F(QtClipboardTest, OtherThreadsGetTheClipboardError) {
  std::string caught;
  std::thread worker([&] {
    try {
      clipboard.AsText();
    } catch (const EClipboardException& e) {
      caught = e.what();
    }
  });
  worker.join();
  EXPECT_NE(caught, "");
}

}  // namespace
