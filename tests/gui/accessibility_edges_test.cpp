// The view's accessible text at its edges: edits a screen reader asks for
// that name offsets next to bytes the window leaves out (a long line's hidden
// rest), hostile offsets, a failure while the window is taken, a window made
// taller, and no work while nothing listens.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QMessageBox>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <climits>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "LongWork.h"
#include "SmallSizesScope.h"
#include "WindowTestSupport.h"
#include "platform/ScopeExit.h"
#include "platform/AllocationFaults.h"
#include "platform/qt/CodePageText.h"

namespace dbcs::testing {
namespace {

std::vector<std::pair<bool, std::pair<int, QString>>> g_changes;  // insert?, position, text
int g_caretEvents = 0;
QObject* g_view = nullptr;

void Record(QAccessibleEvent& e) {
  if (!g_view || e.object() != g_view) return;
  if (e.type() == QAccessible::TextInserted) {
    auto& t = static_cast<QAccessibleTextInsertEvent&>(e);
    g_changes.push_back({true, {t.changePosition(), t.textInserted()}});
  } else if (e.type() == QAccessible::TextRemoved) {
    auto& t = static_cast<QAccessibleTextRemoveEvent&>(e);
    g_changes.push_back({false, {t.changePosition(), t.textRemoved()}});
  } else if (e.type() == QAccessible::TextCaretMoved) {
    ++g_caretEvents;
  }
}

// Digits in a row, so a byte's place in a long line shows in its value.
std::string Ruler(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

class AccessibleEdgeTest : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    g_view = form->PaintBox1;
    g_changes.clear();
    g_caretEvents = 0;
    form->ViewText().Listening = [this] { return listening; };
    form->ViewText().Tell = [](QAccessibleEvent& e) { Record(e); };
  }
  void TearDown() override {
    faults::Disarm();
    g_view = nullptr;
    WindowTest::TearDown();
  }

  QAccessibleInterface* View() { return QAccessible::queryAccessibleInterface(form->PaintBox1); }
  QAccessibleTextInterface* Text() { return View()->textInterface(); }
  QAccessibleEditableTextInterface* Edit() { return View()->editableTextInterface(); }
  QString All() { return Text()->text(0, Text()->characterCount()); }
  void Open(const std::vector<std::string>& lines) {
    Load(lines);
    Paint();
    mirror = All();
    g_changes.clear();
  }
  void Paint() { form->PaintBox1->repaint(); }
  void Key(std::uint8_t key, TShiftState shift = {}) { form->FormKeyDown(key, shift); }
  // The caret put at a byte of its line, as a click there would, and told.
  void CaretAt(int row, int byte) {
    PlaceCaret(Ed(), row, byte + 1);
    form->ViewText().Sync();
    Paint();
  }
  // Applies the events told since the last call to what a screen reader holds.
  void Follow() {
    for (const auto& [insert, change] : std::exchange(g_changes, {})) {
      const auto& [at, text] = change;
      ASSERT_LE(at, mirror.size());
      if (insert) {
        mirror.insert(at, text);
      } else {
        ASSERT_EQ(mirror.mid(at, text.size()), text);
        mirror.remove(at, text.size());
      }
    }
  }

  bool listening = true;
  QString mirror;
};

using Lines = std::vector<std::string>;

// Whether f returns, run in a child process so that a question that never
// returns fails the test instead of stopping it. Only a hang takes a minute.
bool ReturnsInTime(const std::function<void()>& f) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);
    f();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Ask = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
const std::pair<const char*, Ask> kAsks[] = {{"at", &QAccessibleTextInterface::textAtOffset},
                                             {"before", &QAccessibleTextInterface::textBeforeOffset},
                                             {"after", &QAccessibleTextInterface::textAfterOffset}};
const std::pair<const char*, QAccessible::TextBoundaryType> kBoundaries[] = {
    {"char", QAccessible::CharBoundary},         {"word", QAccessible::WordBoundary},
    {"sentence", QAccessible::SentenceBoundary}, {"paragraph", QAccessible::ParagraphBoundary},
    {"line", QAccessible::LineBoundary},         {"none", QAccessible::NoBoundary}};

// A screen reader moving by word asks for the word at the caret; at the end of
// the text (the caret after the last character in view, or -1, which means
// the end) every question must answer.
TEST_F(AccessibleEdgeTest, EveryBoundaryAnswersAtTheEndOfTheText) {
  for (const Lines& doc : {Lines{"x"}, Lines{"one two"}, Lines{"\x93\xfa\x96\x7b", "last"}}) {
    Open(doc);
    Key(VkEnd, ssCtrl);
    const int n = Text()->characterCount();
    ASSERT_EQ(Text()->cursorPosition(), n);
    for (int offset : {n, -1}) {
      for (const auto& [askName, ask] : kAsks) {
        for (const auto& [typeName, type] : kBoundaries) {
          const auto question = [&, ask = ask, type = type] {
            int s = 0, e = 0;
            (Text()->*ask)(offset, type, &s, &e);
          };
          EXPECT_TRUE(ReturnsInTime(question))
              << "text" << askName << "Offset(" << offset << ", " << typeName << ") on \"" << doc.back()
              << "\" never returned";
        }
      }
    }
  }
}

// An edit through the editable-text interface changes the document exactly
// where its offsets point in the text the interface offers: what it removes is
// what text(start, end) read, and what it inserts lands where offset `start`
// was. Each case names the exposed text it touches, checked before the edit.
struct EditCase {
  const char* name;
  Lines lines;
  TTextPos caret;  // row, byte (0-based)
  std::function<int(AccessibleEdgeTest&)> start;  // an offset found in the exposed text
  int length;
  QString removedText;  // what text(start, start + length) reads
  const char* inserted;  // replaced by, or nullptr for a deletion
  Lines expected;
};

TEST_F(AccessibleEdgeTest, EditsChangeOnlyTheTextTheirOffsetsName) {
  const std::string longLine = Ruler(3000), longer = Ruler(6000);
  auto lineBreakAfterFirstRow = [](AccessibleEdgeTest& t) { return static_cast<int>(t.All().indexOf('\n')); };
  const EditCase cases[] = {
      // Row 0 is long and not the caret's: its first 2 KiB are shown, then "\n".
      {"line_break_after_a_cut_line", {longLine, "next"}, {1, 0}, lineBreakAfterFirstRow, 1, "\n", nullptr,
       {longLine + "next"}},
      // Row 1 is the caret's, shown from well inside it: the "\n" before it.
      {"line_break_before_the_caret_stretch", {"prev", longer}, {1, 4500}, lineBreakAfterFirstRow, 1, "\n", nullptr,
       {"prev" + longer}},
      // The first four characters shown of the caret's long line, replaced:
      // the deletion moves the caret, and with it the stretch shown.
      {"replace_at_the_stretch_start", {longer}, {0, 6000}, [](AccessibleEdgeTest&) { return 0; }, 4,
       QString::fromStdString(longer.substr(4096, 4)), "Z",
       {longer.substr(0, 4096) + "Z" + longer.substr(4100)}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.lines);
    CaretAt(c.caret.Row, c.caret.Col.Value());
    const int start = c.start(*this);
    ASSERT_EQ(Text()->text(start, start + c.length), c.removedText);
    if (c.inserted)
      Edit()->replaceText(start, start + c.length, QString::fromUtf8(c.inserted));
    else
      Edit()->deleteText(start, start + c.length);
    const Lines now = LinesOf(Ed());
    EXPECT_EQ(now.size(), c.expected.size());
    for (std::size_t i = 0; i < std::min(now.size(), c.expected.size()); ++i) {
      EXPECT_EQ(now[i].size(), c.expected[i].size()) << "line " << i;
      EXPECT_TRUE(now[i] == c.expected[i]) << "line " << i << " first differs at byte "
                                           << std::mismatch(now[i].begin(), now[i].end(), c.expected[i].begin(),
                                                            c.expected[i].end()).first - now[i].begin();
    }
  }
}

// Questions and edits with offsets a client should not send: nothing crashes,
// answers stay inside the text, and what the events tell still turns the text
// told before into the text offered after.
TEST_F(AccessibleEdgeTest, HostileOffsetsKeepTheTextAndTheEventsInStep) {
  const Lines docs[] = {
      {""},
      {"", "", ""},
      {"a\x82", "\x82\x82\x82", "\x85\x40\t\x01"},
      {Ruler(5000), "\x93\xfa\x96\x7b"},
  };
  const int offsets[] = {INT_MIN, -2, -1, 0, 1, 2047, 2048, 2049, 100000, INT_MAX};
  for (const Lines& doc : docs) {
    SCOPED_TRACE(doc.front().substr(0, 8));
    Open(doc);
    for (int a : offsets) {
      const int n = Text()->characterCount();
      for (int b : offsets) {
        const QString t = Text()->text(a, b);
        EXPECT_LE(t.size(), n);
      }
      for (const auto& [typeName, type] : kBoundaries) {
        // Word and sentence at the end: the test above.
        if ((a == n || a == -1) && (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary))
          continue;
        int s = 0, e = 0;
        for (const auto& [askName, ask] : kAsks) {
          const QString t = (Text()->*ask)(a, type, &s, &e);
          if (!t.isEmpty()) {
            EXPECT_GE(s, 0);
            EXPECT_LE(e, n);
            EXPECT_EQ(Text()->text(s, e), t);
          }
        }
      }
      Text()->setCursorPosition(a);
      EXPECT_LE(Text()->cursorPosition(), Text()->characterCount());
      const int opposite = a == INT_MIN ? INT_MAX : -a;
      Text()->setSelection(0, a, opposite);
      Follow();
      Edit()->insertText(a, QStringLiteral("\u00e9\r\n\U0001F600\u0000"));
      Follow();
      Edit()->deleteText(a, 3);
      Follow();
      Edit()->replaceText(a, opposite, QStringLiteral("x"));
      Follow();
      EXPECT_EQ(mirror, All());
    }
  }
}

// A failure while the window is taken after an edit (out of memory) loses the
// events of that edit; once taking it works again, a screen reader that
// followed the events must still hold the text the interface offers.
TEST_F(AccessibleEdgeTest, EventsStayInStepAfterAFailedSync) {
  Open({"abc", "def"});
  Key(VkEnd);
  Follow();
  bool failNext = true;
  form->ViewText().Listening = [&] {
    if (failNext) faults::Arm(1, false);  // the first allocation after this fails
    failNext = false;
    return true;
  };
  form->FormKeyPress('x');  // the edit is made; telling it fails
  faults::Disarm();
  EXPECT_EQ(LinesOf(Ed()), (Lines{"abcx", "def"}));
  Paint();
  form->FormKeyPress('y');
  Paint();
  Follow();
  EXPECT_EQ(mirror, All()) << "a reader that followed every event holds a text the view no longer offers";
}

// The same, when a question comes between the failure and the next edit.
TEST_F(AccessibleEdgeTest, EventsStayInStepWhenAskedAfterAFailedSync) {
  Open({"abc", "def"});
  Key(VkEnd);
  Follow();
  bool failNext = true;
  form->ViewText().Listening = [&] {
    if (failNext) faults::Arm(1, false);
    failNext = false;
    return true;
  };
  form->FormKeyPress('x');
  faults::Disarm();
  (void)Text()->cursorPosition();  // a reader asks
  form->FormKeyPress('y');
  Paint();
  Follow();
  EXPECT_EQ(mirror, All());
}

// After the window is made taller, the rows that came into view are offered
// too: the text is the rows in view.
TEST_F(AccessibleEdgeTest, ATallerWindowOffersTheRowsNowInView) {
  Lines lines;
  for (int i = 0; i < 300; ++i) lines.push_back("row " + std::to_string(i));
  Open(lines);
  const int before = Ed().VisibleRows();
  form->resize(form->width(), form->height() + 300);
  WaitUntil([&] {
    Paint();
    return Ed().VisibleRows() > before;
  });
  const int after = Ed().VisibleRows();
  ASSERT_GT(after, before);
  EXPECT_GE(All().count('\n') + 1, after) << "rows in view " << after << ", rows offered " << All().count('\n') + 1;
  EXPECT_TRUE(All().contains(QString::fromStdString("row " + std::to_string(after - 1))));
}

// Nothing is decoded and nothing told while nothing listens.
TEST_F(AccessibleEdgeTest, NoWorkWhileNothingListens) {
  listening = false;
  Lines lines(100, "\x93\xfa\x96\x7b line");
  Load(lines);
  const long long before = WindowBytesDecoded();
  for (std::uint8_t k : {VkDown, VkNext, VkEnd, VkRight}) {
    Key(k);
    Paint();
  }
  form->FormKeyPress('x');
  form->FormMouseWheel(-240);
  Paint();
  EXPECT_EQ(WindowBytesDecoded(), before);
  EXPECT_TRUE(g_changes.empty());
  EXPECT_EQ(g_caretEvents, 0);
}


// A long line of one lead byte repeated (each pair a full-width "ｂ" in
// CP932): on the caret's line the stretch shown holds characters before the
// caret too, and stays put while the caret moves a little within it.
TEST_F(AccessibleEdgeTest, ARunOfLeadBytesShowsTheTextBeforeTheCaret) {
  Open({"prev", std::string(4000, '\x82')});
  CaretAt(1, 3000);
  int s = 0, e = 0;
  EXPECT_EQ(Text()->textBeforeOffset(Text()->cursorPosition(), QAccessible::CharBoundary, &s, &e), QString::fromUtf8("ｂ"));
  const std::size_t from = form->ViewText().Current().Lines.back().From;
  Key(VkLeft);
  EXPECT_EQ(form->ViewText().Current().Lines.back().From, from) << "the stretch moved with a single Left";
  Follow();
  EXPECT_EQ(mirror, All());
}


// A failure at any allocation of a sync after an edit, not only the first:
// whatever part of the telling it cuts off, a reader that followed every
// event must hold the text offered once syncing works again.
TEST_F(AccessibleEdgeTest, EventsStayInStepWhereverASyncFails) {
  for (long long nth : {2LL, 3LL, 5LL, 8LL, 13LL, 21LL, 34LL}) {
    SCOPED_TRACE(nth);
    Open({"abc", "def"});
    Key(VkEnd);
    Follow();
    bool failNext = true;
    form->ViewText().Listening = [&] {
      if (failNext) faults::Arm(nth, false);
      failNext = false;
      return true;
    };
    form->FormKeyPress('x');
    faults::Disarm();
    form->ViewText().Listening = [] { return true; };
    Paint();
    form->FormKeyPress('y');
    Paint();
    Follow();
    EXPECT_EQ(mirror, All()) << "the sync failed at allocation " << nth;
  }
}

// Replacing the line break after a row shown in part: the break goes, the
// hidden bytes stay, and the new text lands where the break was (after the
// hidden bytes), not inside the line where the shown part stops.
TEST_F(AccessibleEdgeTest, ReplacingTheBreakAfterACutRowInsertsWhereTheBreakWas) {
  const std::string longLine = Ruler(3000);
  Open({longLine, "next"});
  CaretAt(1, 0);
  const int at = static_cast<int>(All().indexOf('\n'));
  ASSERT_EQ(Text()->text(at, at + 1), QStringLiteral("\n"));
  Edit()->replaceText(at, at + 1, QStringLiteral("Z"));
  const Lines now = LinesOf(Ed());
  ASSERT_EQ(now.size(), 1u);
  EXPECT_TRUE(now[0] == longLine + "Znext")
      << "\"Z\" landed at byte " << now[0].find('Z') << " of a line whose break was at byte " << longLine.size();
}

// On the caret's long line, the stretch shown starts and ends on character
// boundaries as the line parses from its start, for lines whose lead-byte
// runs start at odd and even bytes, with the caret at several places.
TEST_F(AccessibleEdgeTest, TheCaretStretchNeverSplitsACharacter) {
  struct Shape {
    const char* name;
    std::string line;
  };
  const Shape shapes[] = {
      {"even_run", std::string(6000, '\x82')},
      {"odd_run", "a" + std::string(6000, '\x82')},
      {"run_then_ascii", std::string(3001, '\x82') + Ruler(3000)},
      {"ascii_then_odd_run", Ruler(1025) + std::string(5000, '\x93')},
      {"undecodable_pairs", [] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += i % 3 ? "\x85\x40" : "\x82";
         return s;
       }()},
  };
  for (const Shape& sh : shapes) {
    // Character starts of the whole line, by the engine's rule.
    std::vector<bool> start(sh.line.size() + 1, false);
    for (std::size_t i = 0; i < sh.line.size();) {
      start[i] = true;
      const auto b = static_cast<unsigned char>(sh.line[i]);
      i += IsLeadByte(b) && i + 1 < sh.line.size() && sh.line[i + 1] != 0 ? 2 : 1;
    }
    start[sh.line.size()] = true;
    for (std::size_t caret : {2049u, 2050u, 3071u, 3072u, 4097u, 4500u}) {
      std::size_t c = std::min(caret, sh.line.size());
      while (!start[c]) --c;
      SCOPED_TRACE(std::string(sh.name) + " caret " + std::to_string(c));
      Open({"prev", sh.line});
      CaretAt(1, static_cast<int>(c));
      const TWindowLine& L = form->ViewText().Current().Lines.back();
      EXPECT_TRUE(start[L.From]) << "stretch starts at byte " << L.From << ", inside a character";
      EXPECT_TRUE(start[std::min(L.To, sh.line.size())]) << "stretch ends at byte " << L.To << ", inside a character";
      EXPECT_LE(L.From, c);
      EXPECT_GE(L.To, c);
    }
  }
}

// What a screen reader can learn of one document with the caret at one place:
// the text offered, the caret's offset, the document place of every offset,
// the offset of every byte of each row shown, and the document and the text
// after edits across rows shown in part (which keep the bytes those rows
// hide).
struct ReaderCase {
  const char* name;
  Lines lines;
  int caretRow, caretByte;
};
class AccessibleTreeLineTest : public AccessibleEdgeTest {
 protected:
  std::vector<std::string> Transcript(const ReaderCase& c);
};
std::vector<std::string> AccessibleTreeLineTest::Transcript(const ReaderCase& c) {
  std::vector<std::string> notes;
  auto note = [&](const auto&... parts) {
    std::ostringstream o;
    (o << ... << parts);
    notes.push_back(o.str());
  };
  auto open = [&] {
    Open(c.lines);
    CaretAt(c.caretRow, c.caretByte);
  };
  open();
  const TTextWindow& w = form->ViewText().Current();
  const int n = static_cast<int>(w.Text.size());
  note("text ", w.Text.toStdString(), " caret ", Text()->cursorPosition());
  for (int o = -1; o <= n + 1; ++o) {
    const TTextPos p = w.PosOf(Ed(), o);
    note("offset ", o, " is ", p.Row, ":", p.Col);
  }
  for (const TWindowLine& L : w.Lines) {
    note("row ", L.Row, " bytes ", L.From, "-", L.To, " at ", L.Offset, "+", L.Length);
    for (std::size_t b = L.From > 2 ? L.From - 2 : 0; b <= L.To + 2; ++b)
      note("byte ", L.Row, ":", b, " at ", w.OffsetOf(Ed(), {L.Row, static_cast<std::int32_t>(b + 1)}));
  }
  // Edits from and to the first, middle and last offsets of each row.
  std::vector<int> ends;
  for (const TWindowLine& L : w.Lines) ends.insert(ends.end(), {L.Offset, L.Offset + L.Length / 2, L.Offset + L.Length});
  for (std::size_t i = 0; i < ends.size(); i += 2) {
    for (std::size_t j = i + 1; j < ends.size(); j += 3) {
      open();
      Follow();
      Edit()->replaceText(ends[i], ends[j], QStringLiteral("Q"));
      Paint();
      Follow();
      std::string doc;
      for (const std::string& l : LinesOf(Ed())) doc += l + "|";
      note("replace ", ends[i], "-", ends[j], ": ", doc, " caret ", Ed().FCaretRow, ":", Ed().FCaretCol,
           mirror == All() ? "" : " events out of step");
    }
  }
  Load({""});  // no document of these sizes outlives them
  return notes;
}

// Lines held as trees of small pieces, which cut characters apart, answer a
// screen reader as the same lines held each in one piece do.
TEST_F(AccessibleTreeLineTest, LinesHeldAsTreesAnswerAsLinesHeldWhole) {
  std::string mixed;  // lead bytes at odd and even bytes, TABs, undecodable pairs
  for (int i = 0; mixed.size() < 5000; ++i) mixed += i % 5 == 0 ? "a" : i % 7 == 0 ? "\t\x85\x40" : "\x93\xfa";
  const ReaderCase cases[] = {
      {"cut_row_above_the_caret", {"abcd", Ruler(3000), "wxyz"}, 2, 1},
      {"caret_stretch_in_a_long_row", {"prev", mixed, "next"}, 1, 3001},
      {"odd_lead_run", {"a" + std::string(5001, '\x82'), "q"}, 0, 2049},
      {"two_long_rows", {mixed, mixed.substr(1), "end"}, 1, 2600},
  };
  TSizeTuning whole;
  whole.TreeLineBytes = std::size_t{1} << 40;
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asWhole, asTrees;
    {
      SmallSizesScope sizes(whole);
      asWhole = Transcript(c);
    }
    {
      SmallSizesScope sizes;  // a line of 16 bytes is a tree of pieces of at most 64
      asTrees = Transcript(c);
    }
    ASSERT_EQ(asTrees.size(), asWhole.size());
    for (std::size_t i = 0; i < asWhole.size(); ++i) ASSERT_EQ(asTrees[i], asWhole[i]) << "note " << i;
  }
}

// The caret on the empty row after a final line break: the line at the caret
// is that empty row, not the row above.
TEST_F(AccessibleEdgeTest, TheLineAtTheCaretOnAnEmptyLastRowIsEmpty) {
  for (const Lines& doc : {Lines{"abc", ""}, Lines{"", ""}, Lines{"a", "b", ""}}) {
    SCOPED_TRACE(doc.size());
    Open(doc);
    Key(VkEnd, ssCtrl);
    const int n = Text()->characterCount();
    ASSERT_EQ(Text()->cursorPosition(), n);
    int s = -7, e = -7;
    const QString t = Text()->textAtOffset(n, QAccessible::LineBoundary, &s, &e);
    EXPECT_EQ(t, QString()) << "read \"" << t.toStdString() << "\" [" << s << "," << e << ")";
    EXPECT_EQ(s, n);
    EXPECT_EQ(e, n);
  }
}


// Deleting across several rows, some shown in part: what text(start, end)
// read goes, the bytes each row hides stay, and the events still follow.
TEST_F(AccessibleEdgeTest, DeletingAcrossRowsShownInPartKeepsTheirHiddenBytes) {
  const std::string cut = Ruler(3000);
  struct Case {
    const char* name;
    Lines lines;
    int fromRow, fromChar, toRow, toChar;  // in the exposed rows
    Lines expected;
  };
  const Case cases[] = {
      {"cut_row_in_the_middle", {"abcd", cut, "wxyz"}, 0, 2, 2, 2, {"ab" + cut.substr(2048) + "yz"}},
      {"two_cut_rows", {cut, cut, "end"}, 0, 2040, 2, 1, {cut.substr(0, 2040) + cut.substr(2048) + cut.substr(2048) + "nd"}},
      {"whole_cut_row_with_breaks", {"a", cut, "b"}, 1, 0, 2, 0, {"a", cut.substr(2048) + "b"}},
      {"lead_bytes_cut", {"\x82\xa0", std::string(3001, '\x82'), "q"}, 0, 1, 2, 0,
       {"\x82\xa0" + std::string(3001, '\x82').substr(2048) + "q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.lines);
    CaretAt(static_cast<int>(c.lines.size()) - 1, 0);
    Follow();
    const QString all = All();
    auto offsetOf = [&](int row, int ch) {
      int o = 0;
      for (int r = 0; r < row; ++r) o = static_cast<int>(all.indexOf('\n', o)) + 1;
      return o + ch;
    };
    const int a = offsetOf(c.fromRow, c.fromChar), b = offsetOf(c.toRow, c.toChar);
    Edit()->deleteText(a, b);
    const Lines now = LinesOf(Ed());
    EXPECT_EQ(now.size(), c.expected.size());
    for (std::size_t i = 0; i < std::min(now.size(), c.expected.size()); ++i)
      EXPECT_TRUE(now[i] == c.expected[i]) << "line " << i << " has " << now[i].size() << " bytes, expected "
                                           << c.expected[i].size();
    Paint();
    Follow();
    EXPECT_EQ(mirror, All());
  }
}


// A peer whose delivery of an event fails (out of memory in the bridge) for
// one event of an edit: the next edit's events must still bring a reader
// that followed every delivered event to the text offered.
TEST_F(AccessibleEdgeTest, EventsStayInStepWhenTellingOneEventFails) {
  Open({"abc", "def"});
  Key(VkEnd);
  Follow();
  bool failOnce = true;
  form->ViewText().Tell = [&](QAccessibleEvent& e) {
    if (failOnce && e.type() == QAccessible::TextInserted) {
      failOnce = false;
      throw std::bad_alloc();
    }
    Record(e);
  };
  form->FormKeyPress('x');
  Paint();
  form->FormKeyPress('y');
  Paint();
  Follow();
  EXPECT_EQ(mirror, All());
}

// An edit through the interface is all or nothing, like a key's command:
// with the n-th allocation failing for every n in turn, the document is left
// either as it was, with the failure reported, or edited whole, with one
// more undo step; never a part of the edit. Once nothing fails, one undo
// takes the whole edit back and one redo makes it again.
TEST_F(AccessibleEdgeTest, AnEditFailingAnywhereChangesNothing) {
  const std::string cut = Ruler(3000);
  struct Case {
    const char* name;
    Lines lines;
    int from, to;          // offsets in the exposed text
    const char* inserted;  // nullptr: a deletion
    Lines expected;
  };
  // "abcd" then the cut row's first 2048 bytes then "wxyz": offset 2 is in
  // "abcd", 5 + 2048 + 1 + 2 is in "wxyz".
  const int inLastRow = 5 + 2048 + 1 + 2;
  const Case cases[] = {
      {"replace_across_rows", {"abc", "def", "ghi"}, 1, 9, "Z\r\nY", {"aZ", "Yhi"}},
      {"insert_rows", {"abc"}, 1, 1, "x\r\ny", {"ax", "ybc"}},
      {"delete_across_a_cut_row", {"abcd", cut, "wxyz"}, 2, inLastRow, nullptr, {"ab" + cut.substr(2048) + "yz"}},
      {"replace_across_a_cut_row", {"abcd", cut, "wxyz"}, 2, inLastRow, "Q", {"abQ" + cut.substr(2048) + "yz"}},
  };
  QStringList boxes;  // the texts of the error boxes shown, each closed at once
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes << box->text();
      box->accept();
    }
  });
  closer.start(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = true;
    for (long long nth = 1; failed && nth < 2000; ++nth) {
      SCOPED_TRACE(nth);
      Open(c.lines);
      CaretAt(static_cast<int>(c.lines.size()) - 1, 0);
      const std::size_t steps = Ed().UndoStack().Count();
      boxes.clear();
      {
#if defined(__SANITIZE_ADDRESS__)
        // The failure may land in the toolkit's own code after the edit
        // (a repaint's region), which leaks what it held when new throws.
        __lsan::ScopedDisabler toolkitLeaks;
#endif
        faults::Arm(nth, false);
        if (c.inserted)
          Edit()->replaceText(c.from, c.to, QString::fromUtf8(c.inserted));
        else
          Edit()->deleteText(c.from, c.to);
        failed = faults::Fired();
        faults::Disarm();
      }
      const Lines now = LinesOf(Ed());
      if (now == c.lines) {
        ASSERT_TRUE(failed) << "the edit did nothing";
        // The report is posted for after the event.
        EXPECT_TRUE(WaitUntil([&] { return !boxes.isEmpty(); })) << "a failed edit was not reported";
        EXPECT_EQ(Ed().UndoStack().Count(), steps);
      } else {
        ASSERT_TRUE(now == c.expected) << "a part of the edit was made: " << now.size() << " lines";
        EXPECT_EQ(Ed().UndoStack().Count(), steps + 1);
      }
      QApplication::processEvents();  // a report of a failure after the edit
    }
    ASSERT_FALSE(failed) << "the edit never ran without a failure";
    Key('Z', ssCtrl);
    EXPECT_TRUE(LinesOf(Ed()) == c.lines) << "one undo did not take the edit back";
    Key('Y', ssCtrl);
    EXPECT_TRUE(LinesOf(Ed()) == c.expected) << "one redo did not make the edit again";
  }
}

// While background work runs (a long copy reads the document's bytes), an
// assistive tool's edits and caret moves are dropped, as keys are; after it,
// they are taken again.
TEST_F(AccessibleEdgeTest, EditsWaitForBackgroundWork) {
  Open({"text"});
  bool tried = false;
  TBackgroundWork work(*form->StatusBar1, QStringLiteral("Copying"));
  TBackgroundWork::SetForTest(0, TBackgroundWork::kShowAfterMs, {});
  TScopeExit reset([] { TBackgroundWork::SetForTest(TBackgroundWork::kQuietMs, TBackgroundWork::kShowAfterMs, {}); });
  std::atomic<bool> done{false};
  QTimer::singleShot(0, form.get(), [&] {
    Edit()->insertText(0, QStringLiteral("x"));
    Text()->setCursorPosition(2);
    tried = true;
    done = true;
  });
  work.Run([&](const TReadProgress&) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  });
  ASSERT_TRUE(tried);
  EXPECT_EQ(LinesOf(Ed()), (Lines{"text"}));
  EXPECT_EQ(Ed().FCaretCol, 1);
  Edit()->insertText(0, QStringLiteral("x"));
  EXPECT_EQ(LinesOf(Ed()), (Lines{"xtext"}));
}

// A replacement leaves no selection from before it: its ends named text that
// moved or went, and the next key would take what lies between as chosen
// (Backspace deleting rows never selected). Keys, paint, undo and redo then
// work on the text that is there.
TEST_F(AccessibleEdgeTest, AReplaceLeavesNoSelectionFromBeforeIt) {
  struct Step {
    const char* name;
    std::uint8_t key;
    TShiftState shift;
    int bytesTaken;  // -1: not checked
  };
  const Step steps[] = {{"copy", 'C', ssCtrl, 0},           {"shift_down", VkDown, ssShift, 0},
                        {"shift_end", VkEnd, ssShift, 0},   {"cut", 'X', ssCtrl, 0},
                        {"delete", VkDelete, {}, 1},        {"backspace", VkBack, {}, 1},
                        {"undo", 'Z', ssCtrl, -1},          {"redo", 'Y', ssCtrl, -1}};
  // "abcdef\nghijkl\nmnopqr\nstuvwx": the last row starts at offset 21.
  const struct {
    int selFrom, selTo, from, to;
  } shapes[] = {{3, 24, 3, 24}, {22, 26, 0, 24}, {22, 26, 3, 5}, {1, 2, 3, 24}, {25, 27, 24, 26}};
  const auto bytes = [&] {
    std::size_t n = 0;
    for (const std::string& l : LinesOf(Ed())) n += l.size() + 1;
    return static_cast<int>(n);
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(::testing::Message() << shape.selFrom << "-" << shape.selTo << " " << shape.from << "-" << shape.to);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      Open({"abcdef", "ghijkl", "mnopqr", "stuvwx"});
      Text()->setSelection(0, shape.selFrom, shape.selTo);
      Edit()->replaceText(shape.from, shape.to, QStringLiteral("Z"));
      EXPECT_TRUE(Ed().FSelStart == Ed().FSelEnd) << "a selection was left: to " << Ed().FSelEnd.Row << ":"
                                                  << Ed().FSelEnd.Col;
      Paint();
      const int before = bytes();
      Key(step.key, step.shift);
      Paint();
      if (step.bytesTaken >= 0) {
        EXPECT_EQ(before - bytes(), step.bytesTaken);
      }
      EXPECT_LT(Ed().FCaretRow, Ed().LineCount());
      EXPECT_LT(Ed().FSelEnd.Row, Ed().LineCount());
    }
  }
}

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// A screen reader that puts the caret at an offset of the caret's long line,
// near the edges of the stretch shown, finds after it the character it named,
// whatever stretch the window shows once the caret has moved; the caret lands
// on a character's first byte, and the status bar names that byte's column.
TEST_F(AccessibleEdgeTest, TheCaretPutAtAnOffsetStandsBeforeTheCharacterNamed) {
  std::string mixed;  // lead bytes at odd and even bytes, TABs, pairs with a TAB trail
  for (int i = 0; mixed.size() < 9000; ++i) mixed += i % 5 == 0 ? "a" : i % 7 == 0 ? "\t\x81\t" : "\x93\xfa";
  int asked = 0;
  for (const bool tree : {false, true}) {
    TSizeTuning whole;
    whole.TreeLineBytes = std::size_t{1} << 40;
    std::optional<SmallSizesScope> sizes;
    if (tree)
      sizes.emplace();  // a line of 16 bytes is a tree of pieces of at most 64
    else
      sizes.emplace(whole);
    for (const int caret : {0, 1, 1023, 1024, 1025, 2047, 2048, 2049, 3071, 3072, 3073, 4096, 8999}) {
      Open({"prev", mixed, "next"});
      CaretAt(1, caret);
      const TTextWindow before = form->ViewText().Current();
      // Offsets next to the ends and the middle of the row, and the caret's.
      const TWindowLine& row = before.Lines[1];
      std::vector<int> offsets;
      for (const int at : {row.Offset, row.Offset + row.Length / 2, row.Offset + row.Length, before.Caret})
        for (int d = -2; d <= 2; ++d) offsets.push_back(at + d);
      for (const int o : offsets) {
        const TTextPos want = before.PosOf(Ed(), o);
        if (want.Row != 1) continue;
        SCOPED_TRACE((tree ? "tree caret " : "flat caret ") + std::to_string(caret) + " offset " + std::to_string(o));
        const QString named = before.Text.mid(o, 1);
        if (named == QStringLiteral("\n")) continue;  // the end of a row shown in part: its hidden rest follows
        CaretAt(1, caret);
        ++asked;
        Text()->setCursorPosition(o);
        Paint();
        ASSERT_EQ(Ed().FCaretRow, 1);
        EXPECT_EQ(Ed().FCaretCol, want.Col);
        EXPECT_FALSE(Ed().IsTrailByte(1, Ed().FCaretCol));
        const int at = Text()->cursorPosition();
        EXPECT_EQ(Text()->text(at, at + 1), named);
        EXPECT_EQ(Status(), QString::asprintf("Row:2 Col:%d", want.Col.Value()));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(asked, 300) << "the offsets asked for lie off the long line";
}

}  // namespace
}  // namespace dbcs::testing
