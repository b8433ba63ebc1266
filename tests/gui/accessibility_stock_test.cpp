// The view's answers to a screen reader's questions, against a stock Qt text
// widget's for the same text: the same text is put into a QPlainTextEdit (no
// wrapping, so its lines are the rows) and into the view, and the answers are
// compared for every offset.
//
// Compared, and equal: the attribute run that holds each offset (a reader
// builds a line from these runs); the character at each offset; the line,
// paragraph and sentence at each offset; the word at each offset inside a
// run of Latin letters or digits.
//
// Intended differences:
// - The view's text is its window (rows in view, each at most 2 KiB); the
//   stock widget is given that same window text.
// - Attribute values: the view has none, the stock widget names its font.
//   On an empty row the stock run starts at the text's start; the view's is
//   the row's break, as at any other row's end.
// - A line, paragraph or sentence of the view ends with its row's break (a
//   line as AT-SPI's line-start boundary has it); the stock widget's stops
//   before it. They are compared without it.
// - Words: the view's are the Unicode word boundaries (each ideograph, and
//   each run of spaces or a TAB, is a piece); the stock widget groups a run
//   of ideographs and answers the word before a space. Only Latin words are
//   compared.
// - Before and after: the stock widget answers many of them with the piece
//   at the offset (the line after a line's start is that line again), so
//   they are not compared; the view's are the pieces next to the one at the
//   offset, and the text's ends answer none (see the edge tests).
// - Word and sentence at the text's end: the stock widget's walk does not
//   end there.
#include <QAccessible>
#include <QPlainTextEdit>

#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;
using Ask = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;

const std::pair<const char*, QAccessible::TextBoundaryType> kBoundaries[] = {
    {"char", QAccessible::CharBoundary},
    {"word", QAccessible::WordBoundary},
    {"sentence", QAccessible::SentenceBoundary},
    {"line", QAccessible::LineBoundary},
    {"paragraph", QAccessible::ParagraphBoundary}};

// One answer: the piece and where it is.
struct Piece {
  QString text;
  int start = 0, end = 0;
  bool operator==(const Piece&) const = default;
};
std::string Show(const Piece& p) {
  return "\"" + QString(p.text).replace('\n', QStringLiteral("\\n")).toStdString() + "\" [" + std::to_string(p.start) + "," + std::to_string(p.end) + ")";
}

class AccessibleLikeStockTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    form->ViewText().Listening = [] { return true; };
    form->ViewText().Tell = [](QAccessibleEvent&) {};
    stock = std::make_unique<QPlainTextEdit>();
    stock->setLineWrapMode(QPlainTextEdit::NoWrap);
    stock->resize(4000, 600);
    stock->show();
  }
  void TearDown() override {
    stock.reset();
    WindowTest::TearDown();
  }
  QAccessibleTextInterface* Ours() {
    return QAccessible::queryAccessibleInterface(form->PaintBox1)->textInterface();
  }
  QAccessibleTextInterface* Theirs() { return QAccessible::queryAccessibleInterface(stock.get())->textInterface(); }

  // Opens the lines in the view and puts its text into the stock widget;
  // returns that text.
  QString Open(const Lines& lines) {
    Load(lines);
    form->PaintBox1->repaint();
    const QString text = Ours()->text(0, Ours()->characterCount());
    stock->setPlainText(text);
    QApplication::processEvents();
    return text;
  }

  std::unique_ptr<QPlainTextEdit> stock;
};

Piece AskOf(QAccessibleTextInterface* t, Ask ask, int offset, QAccessible::TextBoundaryType type) {
  Piece p;
  p.text = (t->*ask)(offset, type, &p.start, &p.end);
  return p;
}
Piece RunOf(QAccessibleTextInterface* t, int offset) {
  Piece p;
  t->attributes(offset, &p.start, &p.end);
  return p;
}

struct StockCase {
  const char* name;
  Lines lines;  // CP932 bytes, joined by CR LF in the file
};

TEST_F(AccessibleLikeStockTest, PiecesAndRunsAnswerAsAStockTextWidget) {
  const std::string longRow = std::string(3000, 'w').append(" tail");
  const StockCase cases[] = {
      {"one_character", {"x"}},
      {"words_and_rows", {"abc def", "ghi"}},
      {"double_byte", {"\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67", "abc"}},
      {"empty_rows", {"", "a", "", "", "bc"}},
      {"final_break", {"abc", ""}},
      {"sentences_and_tab", {"One two. Three\tfour? Five", "six."}},
      {"half_width_and_marks", {"\xb1\xb2 \x81\x42\x81\x41x", "\x82\xa0\x82\xa2"}},
      {"long_row_cut", {longRow, "next row"}},
  };
  for (const StockCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = Open(c.lines);
    const int n = static_cast<int>(text.size());
    ASSERT_EQ(Theirs()->characterCount(), n);
    ASSERT_EQ(Theirs()->text(0, n), text);
    int differences = 0;
    auto compare = [&](const std::string& question, const Piece& ours, const Piece& theirs) {
      if (ours != theirs && ++differences <= 20)
        ADD_FAILURE() << question << ": view " << Show(ours) << ", stock " << Show(theirs);
    };
    // A Latin word: ASCII letters or digits at the offset, between ASCII
    // characters (or the text's ends).
    auto ascii = [&](int o) { return o < 0 || o >= n || text[o].unicode() < 0x80; };
    auto latinWord = [&](int o) {
      if (o >= n || !text[o].isLetterOrNumber() || !ascii(o)) return false;
      int from = o, to = o;
      while (from > 0 && text[from - 1].isLetterOrNumber() && ascii(from - 1)) --from;
      while (to < n && text[to].isLetterOrNumber() && ascii(to)) ++to;
      return ascii(from - 1) && ascii(to);
    };
    // Offsets in the short rows, and around the long row's cut.
    std::vector<int> offsets;
    for (int o = 0; o <= n; ++o)
      if (n < 64 || o < 8 || std::abs(o - n) < 24 || std::abs(o - 2048) < 4) offsets.push_back(o);
    for (int offset : offsets) {
      const std::string at = "(" + std::to_string(offset) + ", ";
      for (const auto& [typeName, type] : kBoundaries) {
        if (type == QAccessible::WordBoundary && !latinWord(offset)) continue;
        if (type == QAccessible::SentenceBoundary && offset == n) continue;
        Piece ours = AskOf(Ours(), &QAccessibleTextInterface::textAtOffset, offset, type);
        if (type != QAccessible::CharBoundary && ours.text.endsWith('\n')) {
          ours.text.chop(1);
          --ours.end;
        }
        compare("textAtOffset" + at + typeName + ")", ours,
                AskOf(Theirs(), &QAccessibleTextInterface::textAtOffset, offset, type));
      }
      const bool emptyRow = (offset == 0 || text[offset - 1] == '\n') && (offset == n || text[offset] == '\n');
      if (!emptyRow || offset == n)
        compare("attributes" + at.substr(0, at.size() - 2) + ")", RunOf(Ours(), offset), RunOf(Theirs(), offset));
    }
    EXPECT_EQ(differences, 0);
  }
}

// A reader builds a row's text from the runs it is given across the row: the
// runs of every offset of a row, joined, give the whole row, its last
// character included, on short rows and on a long row's cut part.
TEST_F(AccessibleLikeStockTest, RunsAcrossARowCoverTheWholeRow) {
  const Lines doc = {"abc def", "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67", "", "z",
                     std::string(5000, 'q')};
  const QString text = Open(doc);
  int rowStart = 0;
  for (const QString& row : text.split('\n')) {
    SCOPED_TRACE(row.left(16).toStdString());
    QString read;
    for (int o = rowStart; o < rowStart + row.size();) {
      const Piece run = RunOf(Ours(), o);
      ASSERT_LE(run.start, o);
      ASSERT_GT(run.end, o);
      read += text.mid(o, run.end - o);
      o = run.end;
    }
    EXPECT_EQ(read, row);
    rowStart += static_cast<int>(row.size()) + 1;
  }
}

}  // namespace
}  // namespace dbcs::testing
