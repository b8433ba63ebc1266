// Long lines made by every route to one (a loaded file, a paste, an insertion
// with and without line breaks, joins by Backspace, by Delete and by a
// deletion across lines, Enter inside one, and the undo and redo of each),
// then long seeded random runs of typing, keys, clipboard commands and text
// primitives on them, compared with the plain model after every step: every
// line, the line count, the caret, its display column, the selection and the
// histories; a caret moved by a key never stands on a trail byte. The sizes
// are lowered so that lines of a few KiB are long lines to the line store,
// the loader and the checkpoints, and edits fall near the multiples of those
// sizes more often than by chance. DBCSEDIT_LONG_LINE_STEPS sets the random
// steps of each seed; DBCSEDIT_LONG_LINE_SEEDS=N adds N seeds to the fixed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "EditorModel.h"
#include "EngineTestSupport.h"
#include "SmallSizesScope.h"

#ifndef DBCSEDIT_LONG_LINE_DEFAULT_STEPS
#define DBCSEDIT_LONG_LINE_DEFAULT_STEPS 3000
#endif

namespace dbcs::testing {
namespace {

// Every size threshold a few KiB or less: a line of 1 KiB is a tree of
// pieces of at most 256 bytes, so a line of a few KiB holds several; a file
// of 4 KiB is read on a second thread in pieces of 2 KiB. A new threshold is
// set here too, and listed in Seams when it cuts a line into pieces.
TSizeTuning SmallSizes() {
  TSizeTuning s;
  s.TreeLineBytes = 1 << 10;
  s.TreePieceBytes = 256;
  s.PackedBlockBytes = 4 << 10;
  s.MappedBufferBytes = 4 << 10;
  s.ThreadedReadBytes = 4 << 10;
  s.MaxReadPiece = 2 << 10;
  s.MemoryRecheckBytes = 4 << 10;
  return s;
}

// The sizes whose multiples are seams inside a long line: edits and the caret
// are put near them more often than by chance.
std::vector<size_t> Seams(const TSizeTuning& s) { return {s.TreePieceBytes, s.TreeLineBytes}; }

long long StepsPerSeed() {
  if (const char* v = std::getenv("DBCSEDIT_LONG_LINE_STEPS"); v && *v) return std::atoll(v);
  return DBCSEDIT_LONG_LINE_DEFAULT_STEPS;
}

// Lead bytes of every double-byte page, and bytes that follow them as trails
// (a TAB among them: no TAB then, but one cell).
constexpr unsigned char kLeads[] = {0x81, 0x82, 0x88, 0x9F, 0xE0, 0xFC};
constexpr unsigned char kTrails[] = {0x40, 0x5C, 0x7E, 0x80, 0x82, 0x9F, 0xA0, 0xE0, 0xFC, 0x09};
// Bytes typed or put alone: letters, space, TAB, bytes that are only trails,
// bytes that are leads in some pages only, and a lead of every page.
const std::string kSingles("ab \t@\\~\x7F\xA0\xDF\xFD\xFF\x82");
const char* const kBreaks[] = {"\r\n", "\n", "\r"};

template <class Bytes>
char Pick(std::mt19937& rng, const Bytes& from) {
  return static_cast<char>(from[rng() % std::size(from)]);
}

// n bytes without line breaks: letters, double-byte characters, TABs (some
// as trail bytes), high bytes and runs of lead bytes up to leadRun long. Cut
// at n, it may end in a lone lead byte.
std::string LineText(std::mt19937& rng, size_t n, size_t leadRun = 40) {
  std::string s;
  while (s.size() < n) {
    switch (rng() % 8) {
      case 0: s.append(1 + rng() % 24, static_cast<char>('a' + rng() % 26)); break;
      case 1: case 2: s += Pick(rng, kLeads), s += Pick(rng, kTrails); break;
      case 3: s += '\t'; break;
      case 4: s.append(1 + rng() % leadRun, Pick(rng, kLeads)); break;
      case 5: s += Pick(rng, kSingles); break;
      case 6: s += static_cast<char>(0xA0 + rng() % 0x60); break;
      default: s += ' '; break;
    }
  }
  s.resize(n);
  return s;
}

// Only line breaks, n of them, of all three kinds.
std::string Breaks(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kBreaks[rng() % 3];
  return s;
}

// Lines up to maxLine bytes long, some empty, separated by CR LF, LF, CR or a
// run of them; now and then a break before the first and after the last.
std::string TextWithBreaks(std::mt19937& rng, size_t maxLine, int lines) {
  std::string s = rng() % 4 == 0 ? Breaks(rng, 1) : "";
  for (int i = 0; i < lines; ++i) {
    if (i > 0) s += Breaks(rng, rng() % 5 == 0 ? 2 + static_cast<int>(rng() % 3) : 1);
    if (rng() % 4) s += LineText(rng, 1 + rng() % maxLine);
  }
  if (rng() % 3 == 0) s += Breaks(rng, 1);
  return s;
}

// How a step's text is named in failure messages.
std::string Describe(const std::string& text) {
  const auto breaks = std::count(text.begin(), text.end(), '\r') + std::count(text.begin(), text.end(), '\n');
  return std::to_string(text.size()) + " bytes" + (breaks ? " with " + std::to_string(breaks) + " CR/LF" : "");
}

std::string KeyName(std::uint8_t vk, std::uint8_t shift) {
  std::string name = shift & ssShift ? "Shift+" : "";
  if (shift & ssCtrl) name += "Ctrl+";
  switch (vk) {
    case VkLeft: return name + "Left";
    case VkRight: return name + "Right";
    case VkUp: return name + "Up";
    case VkDown: return name + "Down";
    case VkHome: return name + "Home";
    case VkEnd: return name + "End";
    case VkPrior: return name + "PageUp";
    case VkNext: return name + "PageDown";
    case VkBack: return name + "Backspace";
    case VkDelete: return name + "Delete";
    default: return name + static_cast<char>(vk);
  }
}

bool MovesCaret(std::uint8_t vk) {
  return vk == VkLeft || vk == VkRight || vk == VkUp || vk == VkDown || vk == VkHome || vk == VkEnd ||
         vk == VkPrior || vk == VkNext;
}

std::string At(TTextPos p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

struct RunParams {
  int codePage;
  unsigned seed;
};

void PrintTo(const RunParams& p, std::ostream* os) { *os << "code page " << p.codePage << ", seed " << p.seed; }

class LongLinesEveryRoute : public ::testing::TestWithParam<RunParams> {
 protected:
  SmallSizesScope sizes{SmallSizes()};
  CodePageScope codePage{GetParam().codePage};
  TMemoryClipboard clipboard;
  ScopedClipboard scoped{&clipboard};
  Engine e;
  EditorModel m{GetParam().codePage};
  std::mt19937 rng{GetParam().seed};
  const std::vector<size_t> seams = Seams(SizeTuning());
  long long step = 0;
  std::string what;  // the step under way, for failure messages

  // The shortest long line.
  static size_t Long() { return 3 * SizeTuning().TreeLineBytes; }
  int Rows() const { return static_cast<int>(m.L.size()); }
  size_t LongBytes() const {
    size_t n = 0;
    for (const std::string& l : m.L) n += l.size() >= Long() ? l.size() : 0;
    return n;
  }
  size_t TotalBytes() const {
    size_t n = 0;
    for (const std::string& l : m.L) n += l.size();
    return n;
  }

  // --- Where steps happen
  // A row, long ones more often than short.
  int AnyRow() {
    for (int tries = 0; tries < 3; ++tries) {
      const int r = static_cast<int>(rng() % static_cast<unsigned>(Rows()));
      if (m.L[static_cast<size_t>(r)].size() >= Long() / 2) return r;
    }
    return static_cast<int>(rng() % static_cast<unsigned>(Rows()));
  }
  // A column of row: near a multiple of a seam size, near either end, or anywhere.
  std::int32_t AnyCol(int row) {
    const long long n = m.Len(row);
    long long c = 1 + static_cast<long long>(rng() % static_cast<unsigned long long>(n + 1));
    switch (rng() % 6) {
      case 0: case 1: {
        const long long seam = static_cast<long long>(seams[rng() % seams.size()]);
        if (n >= seam) c = seam * (1 + static_cast<long long>(rng() % static_cast<unsigned long long>(n / seam))) + 1 +
                           static_cast<long long>(rng() % 5) - 2;
        break;
      }
      case 2: c = 1 + static_cast<long long>(rng() % 3); break;
      case 3: c = n + 1 - static_cast<long long>(rng() % 3); break;
      default: break;
    }
    return static_cast<std::int32_t>(std::clamp<long long>(c, 1, n + 1));
  }
  // A row holding a long line, when there is one.
  int LongRow() {
    std::vector<int> rows;
    for (int r = 0; r < Rows(); ++r)
      if (m.L[static_cast<size_t>(r)].size() >= Long()) rows.push_back(r);
    return rows.empty() ? AnyRow() : rows[rng() % rows.size()];
  }
  // A position, on row when given; at a character boundary when asked
  // (callers of the primitives pass those), or on any byte.
  TTextPos AnyPos(bool boundary, int row = -1) {
    if (row < 0) row = AnyRow();
    TTextPos p{row, AnyCol(row)};
    if (boundary && m.OnTrail(p)) --p.Col;
    return p;
  }
  // A range from a position to one on the same line or up to three below.
  std::pair<TTextPos, TTextPos> AnyRange(bool boundary) {
    TTextPos a = AnyPos(boundary);
    TTextPos b = AnyPos(boundary, std::min(Rows() - 1, a.Row + (rng() % 3 ? 0 : 1 + static_cast<int>(rng() % 3))));
    if (b < a) std::swap(a, b);
    return {a, b};
  }
  std::string AnyText() {
    static const char* const pieces[] = {"x",        "\t",         "\x82",         "\x82\xA0", "\r\n", "\x82\r\n",
                                         "ab\r\ncd", "\r\n\r\n",   "\x82\t",       "\x82\x82\x82", "\n\r", "\r"};
    switch (rng() % 12) {
      case 0: return LineText(rng, 1 + rng() % 200);
      case 1: return LineText(rng, Long() + rng() % Long(), Long() / 8);
      case 2: return TextWithBreaks(rng, 2 * Long(), 2 + static_cast<int>(rng() % 4));
      case 3: return Breaks(rng, 1 + static_cast<int>(rng() % 8));
      case 4: return std::string(1 + rng() % (Long() / 4), Pick(rng, kLeads));
      default: return pieces[rng() % std::size(pieces)];
    }
  }

  // --- Steps. Each names itself, runs on the engine and the model, and
  // compares them; false once something differed. A caret moved by a key
  // lands on a character's first byte (edits may leave it on a trail byte: a
  // join after a lone lead byte pairs it with the next line's first byte).
  bool Do(const std::string& name, const std::function<void()>& onEngine, const std::function<void()>& onModel,
          bool caretMoved = false) {
    what = "step " + std::to_string(step++) + ": " + name;
    const TTextPos before = m.caret;
    try {
      onEngine();
    } catch (const std::exception& x) {
      ADD_FAILURE() << what << " failed: " << x.what();
      return false;
    }
    onModel();
    ExpectMatches(e.ed, m, true, what);
    if (HasFailure()) return false;
    EXPECT_NO_THROW(e.ed.Lines().CheckInvariants()) << what;
    if (caretMoved && m.caret != before) {
      EXPECT_FALSE(m.OnTrail(m.caret)) << what << ": the caret stands on a trail byte at " << At(m.caret);
    }
    return !HasFailure();
  }
  bool Key(std::uint8_t vk, std::uint8_t shift = 0) {
    return Do(KeyName(vk, shift) + " at " + At(m.caret), [&] { e.ed.ExecuteKey(vk, shift); },
              [&] { m.Key(vk, shift); }, MovesCaret(vk));
  }
  bool Type(std::uint8_t ch) {
    return Do("typed byte " + std::to_string(ch) + " at " + At(m.caret), [&] { e.ed.KeyPressed(ch); },
              [&] { m.Typed(ch); });
  }
  bool Place(TTextPos p) {
    return Do(
        "caret put at " + At(p),
        [&] {
          e.ed.EndSelection();
          e.ed.FCaretRow = p.Row;
          e.ed.FCaretCol = p.Col;
          e.ed.UpdateDisplayCol();
        },
        [&] { m.Place(p); }, true);
  }
  bool Select(TTextPos a, TTextPos b) {
    return Do("selected " + At(a) + "-" + At(b), [&] { e.ed.SelectRange(a, b); }, [&] { m.SelectRange(a, b); },
              true);
  }
  bool Insert(TTextPos p, const std::string& text) {
    return Do("InsertText of " + Describe(text) + " at " + At(p), [&] { e.ed.InsertText(p, text); },
              [&] { m.Insert(p, text); });
  }
  bool Delete(TTextPos a, TTextPos b) {
    EXPECT_TRUE(e.ed.GetText(a, b) == m.Get(a, b)) << "step " << step << ": GetText " << At(a) << "-" << At(b);
    return Do("DeleteText " + At(a) + "-" + At(b), [&] { e.ed.DeleteText(a, b); }, [&] { m.Delete(a, b); });
  }
  // Another program's text on the clipboard, pasted (PasteText) at the caret.
  bool Paste(const std::string& text) {
    clipboard.SetAsText(text);
    m.clip = text.substr(0, text.find('\0'));
    return Do("PasteText of " + Describe(text) + " at " + At(m.caret), [&] { e.ed.PasteText({}); },
              [&] { m.Command('V', 0); });
  }
  bool Undo() { return Do("Undo", [&] { e.ed.Undo({}); }, [&] { m.Undo(); }); }
  bool Redo() { return Do("Redo", [&] { e.ed.Redo({}); }, [&] { m.Redo(); }); }

  // --- Long lines by every route, each undone and redone.
  bool LoadFile() {
    const size_t lengths[] = {Long() - 1, Long(), Long() + 1, 5 * Long() / 2, 3 * Long() + 7};
    std::string bytes;
    const int lines = 4 + static_cast<int>(rng() % 6);
    for (int i = 0; i < lines; ++i) {
      if (i > 0) bytes += kBreaks[rng() % 3];
      switch (rng() % 4) {
        case 0: break;
        case 1: bytes += LineText(rng, 1 + rng() % 100); break;
        case 2: bytes += LineText(rng, lengths[rng() % std::size(lengths)], Long() / 4); break;
        default: bytes += LineText(rng, lengths[rng() % std::size(lengths)]); break;
      }
    }
    bytes += LineText(rng, Long() + rng() % Long());
    if (rng() % 2) bytes += kBreaks[rng() % 3];
    return Do("load of a file of " + Describe(bytes), [&] { e.LoadBytes(bytes); }, [&] { m.Load(bytes); });
  }
  // A long line's row or the one after it (-1 with a single line), and the
  // row before that: the lines a join makes one.
  int JoinedRow() { return Rows() < 2 ? -1 : std::clamp(LongRow() + static_cast<int>(rng() % 2), 1, Rows() - 1); }
  std::vector<std::pair<const char*, std::function<bool()>>> Routes() {
    return {
        {"paste of a long line", [&] { return Place(AnyPos(true)) && Paste(LineText(rng, Long() + rng() % Long())); }},
        {"paste of lines with breaks",
         [&] {
           return Place(AnyPos(true)) && Paste(LineText(rng, Long() + rng() % 64) + kBreaks[rng() % 3] +
                                               TextWithBreaks(rng, 2 * Long(), 3) + kBreaks[rng() % 3] +
                                               LineText(rng, Long() + rng() % 64));
         }},
        {"InsertText of a long line", [&] { return Insert(AnyPos(true), LineText(rng, Long() + rng() % Long())); }},
        {"InsertText of lines with breaks",
         [&] {
           return Insert(AnyPos(true), TextWithBreaks(rng, 2 * Long(), 2) + kBreaks[rng() % 3] +
                                           LineText(rng, Long() + rng() % 64));
         }},
        {"Backspace at column 1",
         [&] {
           const int row = JoinedRow();
           return row < 0 || (Place({row, 1}) && Key(VkBack));
         }},
        {"Delete at a line's end",
         [&] {
           const int row = JoinedRow() - 1;
           return row < 0 || (Place({row, m.Len(row) + 1}) && Key(VkDelete));
         }},
        {"a deletion across lines",
         [&] {
           const int row = JoinedRow() - 1;
           if (row < 0) return true;
           return Delete(AnyPos(true, row), AnyPos(true, std::min(Rows() - 1, row + 1 + static_cast<int>(rng() % 2))));
         }},
        {"Enter inside a long line", [&] { return Place(AnyPos(true, LongRow())) && Type('\r'); }},
    };
  }
  bool BuildByEveryRoute() {
    if (!LoadFile()) return false;
    auto routes = Routes();
    for (int round = 0; round < 2; ++round) {
      std::shuffle(routes.begin(), routes.end(), rng);
      for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        const size_t done = m.undo.size();
        if (!route()) return false;
        if (m.undo.size() == done) continue;
        if (!Undo() || !Redo() || !Undo() || !Redo()) return false;
      }
    }
    return true;
  }

  // --- The random run
  bool TypeSomething() {
    if (rng() % 4) return Type(static_cast<std::uint8_t>(Pick(rng, kSingles)));
    return Type(static_cast<std::uint8_t>(Pick(rng, kLeads))) && Type(static_cast<std::uint8_t>(Pick(rng, kTrails)));
  }
  bool Move() {
    static const std::uint8_t keys[] = {VkLeft, VkRight, VkLeft, VkRight, VkUp, VkDown,
                                        VkHome, VkEnd,   VkPrior, VkNext};
    const std::uint8_t vk = keys[rng() % std::size(keys)];
    std::uint8_t shift = rng() % 3 == 0 ? ssShift : 0;
    if ((vk == VkHome || vk == VkEnd) && rng() % 3 == 0) shift |= ssCtrl;
    // Steps along a line come in runs, to cross its seams.
    const int times = vk == VkLeft || vk == VkRight ? 1 + static_cast<int>(rng() % 8) : 1;
    for (int i = 0; i < times; ++i)
      if (!Key(vk, shift)) return false;
    return true;
  }
  // A selection, then what is done to it.
  bool SelectAndAct() {
    auto [a, b] = AnyRange(true);
    if (!(a < b) || !Select(a, b)) return !HasFailure();
    switch (rng() % 6) {
      case 0: return Key(VkDelete);
      case 1: return Key(VkBack);
      case 2: return TypeSomething();
      case 3: return Key('X', ssCtrl);
      case 4: return Key('C', ssCtrl);
      default: return Key('V', ssCtrl);
    }
  }
  // Text from another program: lines with CR LF, LF and CR, empty lines,
  // only line breaks (sometimes hundreds), runs of lead bytes, a zero byte.
  std::string ForeignText() {
    switch (rng() % 6) {
      case 0: return Breaks(rng, 1 + static_cast<int>(rng() % (rng() % 4 ? 6 : 300)));
      case 1: return std::string(1 + rng() % (2 * Long()), Pick(rng, kLeads));
      case 2: return LineText(rng, 1 + rng() % 30) + '\0' + "after a zero byte";
      default: return TextWithBreaks(rng, rng() % 2 ? 40 : 2 * Long(), 1 + static_cast<int>(rng() % 6));
    }
  }
  // A long line back when edits have left few.
  bool Regrow() {
    const TTextPos p = AnyPos(true);
    if (rng() % 2) return Place(p) && Paste(LineText(rng, Long() + rng() % (2 * Long()), Long() / 4) + "\r\n");
    return Insert(p, "\n" + LineText(rng, Long() + rng() % (2 * Long())));
  }
  // Much of the document deleted when edits have made it large.
  bool Shrink() {
    const int from = static_cast<int>(rng() % static_cast<unsigned>(Rows()));
    const int to = std::min(Rows() - 1, from + 1 + Rows() / 2);
    return Delete({from, 1}, {to, m.Len(to) + 1});
  }
  // A key from where the last step left the caret, as a user's next one:
  // reads the columns around an edit, along its line and on the lines by it.
  bool LookAround() {
    static const std::uint8_t keys[] = {VkEnd, VkHome, VkUp, VkDown, VkLeft, VkRight};
    return Key(keys[rng() % std::size(keys)]);
  }
  bool RandomStep() { return Act() && (rng() % 3 || LookAround()); }
  bool Act() {
    if (LongBytes() < 3 * Long()) return Regrow();
    if (TotalBytes() > 24 * Long() || Rows() > 1000) return Shrink();
    const unsigned k = rng() % 100;
    if (k < 20) return TypeSomething();
    if (k < 24) return Type('\r');
    if (k < 32) return Key(rng() % 2 ? VkBack : VkDelete, rng() % 5 == 0 ? ssShift : 0);
    if (k < 52) return Move();
    if (k < 56) return Place(AnyPos(true)) && (rng() % 2 || Move());
    if (k < 61) return SelectAndAct();
    if (k < 67) return Key("CXV"[rng() % 3], ssCtrl);
    if (k < 71) return Paste(ForeignText());
    if (k < 77) return Insert(AnyPos(rng() % 4 != 0), AnyText());
    if (k < 83) {
      const auto [a, b] = AnyRange(rng() % 4 != 0);
      return Delete(a, b);
    }
    if (k < 97) {
      const bool undo = k < 91;
      const int times = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < times; ++i) {
        const bool ok = rng() % 2 ? Key(undo ? 'Z' : 'Y', ssCtrl) : undo ? Undo() : Redo();
        if (!ok) return false;
      }
      return true;
    }
    const int delta = static_cast<int>(rng() % 5) - 2;
    return Do("wheel " + std::to_string(delta), [&] { e.ed.ScrollLines(delta); }, [&] { m.Scroll(delta); }, true);
  }
};

TEST_P(LongLinesEveryRoute, EveryStepMatchesThePlainModel) {
  SCOPED_TRACE("code page " + std::to_string(GetParam().codePage) + ", seed " + std::to_string(GetParam().seed));
  if (!BuildByEveryRoute()) return;
  const long long steps = StepsPerSeed();
  for (long long i = 0; i < steps; ++i)
    if (!RandomStep()) return;
  // The whole history back and forth, one step at a time.
  const size_t done = m.undo.size();
  for (size_t i = 0; i < done; ++i)
    if (!Undo()) return;
  for (size_t i = 0; i < done; ++i)
    if (!Redo()) return;
}

std::string RunName(const ::testing::TestParamInfo<RunParams>& info) {
  return "cp" + std::to_string(info.param.codePage) + "_seed" + std::to_string(info.param.seed);
}

// Seeds from 100 on, as many as DBCSEDIT_LONG_LINE_SEEDS asks, the code pages in turn.
std::vector<RunParams> MoreRuns() {
  static const int pages[] = {932, 936, 949, 950, 1252};
  const char* v = std::getenv("DBCSEDIT_LONG_LINE_SEEDS");
  std::vector<RunParams> runs;
  for (unsigned seed = 100; v && seed < 100 + static_cast<unsigned>(std::atoi(v)); ++seed)
    runs.push_back({pages[seed % std::size(pages)], seed});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Runs, LongLinesEveryRoute,
                         ::testing::Values(RunParams{932, 1}, RunParams{932, 2}, RunParams{932, 3},
                                           RunParams{936, 4}, RunParams{949, 5}, RunParams{949, 6},
                                           RunParams{950, 7}, RunParams{1252, 8}),
                         RunName);
INSTANTIATE_TEST_SUITE_P(More, LongLinesEveryRoute, ::testing::ValuesIn(MoreRuns()), RunName);

}  // namespace
}  // namespace dbcs::testing
