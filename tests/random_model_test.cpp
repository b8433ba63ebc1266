// Seeded random runs of text primitives, key commands and typed bytes, checked
// after every step against a plain reference model of lines, caret, selection
// and history. The total number of steps comes from DBCSEDIT_RANDOM_STEPS, or
// the build's default (a million in the normal build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

#ifndef DBCSEDIT_RANDOM_DEFAULT_STEPS
#define DBCSEDIT_RANDOM_DEFAULT_STEPS 1000000
#endif

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;
constexpr int kVisibleRows = 18;  // 340-pixel view, 20-pixel lines
constexpr int kShards = 10;
constexpr long long kStepsPerSeed = 5000;

// The reference: the rules written out directly on a vector of lines.
class Model {
 public:
  struct Cmd {
    bool insert;  // re-inserts text at from; otherwise deletes from..to
    TTextPos from, to;
    std::string text;
  };

  Lines L{""};
  TTextPos caret{0, 1};
  int displayCol = 1;
  bool selecting = false;
  TTextPos anchor{0, 0}, selStart{0, 1}, selEnd{0, 1};
  std::uint8_t lead = 0;
  std::vector<Cmd> undo, redo;
  std::string clip;

  std::string& Line() { return L[static_cast<size_t>(caret.Row)]; }
  int Len(int row) const { return static_cast<int>(L[static_cast<size_t>(row)].size()); }
  bool Inside(TTextPos p) const {
    return p.Row >= 0 && p.Row < static_cast<int>(L.size()) && p.Col >= 1 && p.Col <= Len(p.Row) + 1;
  }
  static long long Cells(std::string_view s) {
    std::vector<TMbcsByteType> t = ScanTypes(s);
    long long n = 0;
    for (size_t i = 0; i < s.size(); ++i) n += s[i] == '\t' && t[i] != mbTrailByte ? TabWidth : 1;
    return n;
  }

  // --- Caret columns and selection
  void UpdateSel() {
    if (!selecting) return;
    if (anchor.Row < caret.Row || (anchor.Row == caret.Row && anchor.Col <= caret.Col))
      selStart = anchor, selEnd = caret;
    else
      selStart = caret, selEnd = anchor;
  }
  void BeginSel() {
    if (selecting) return;
    selecting = true;
    anchor = selStart = selEnd = caret;
  }
  void EndSel() {
    if (!selecting) return;
    selecting = false;
    selStart = selEnd = caret;
  }
  void UpdateDisplay() {
    displayCol = static_cast<int>(Cells(std::string_view(Line()).substr(0, static_cast<size_t>(caret.Col - 1))) + 1);
    UpdateSel();
  }
  void ApplyDisplay() {
    const std::string& s = Line();
    std::vector<TMbcsByteType> t = ScanTypes(s);
    long long w = 0;
    caret.Col = static_cast<int>(s.size()) + 1;
    for (size_t i = 0; i < s.size(); ++i) {
      w += s[i] == '\t' && t[i] != mbTrailByte ? TabWidth : 1;
      if (w >= displayCol) {
        caret.Col = t[i] == mbTrailByte ? static_cast<int>(i) : static_cast<int>(i) + 1;
        break;
      }
    }
    UpdateSel();
  }
  int Prev() {
    std::vector<TMbcsByteType> t = ScanTypes(Line());
    int p = caret.Col - 1;
    if (p > 0 && t[static_cast<size_t>(p - 1)] == mbTrailByte) --p;
    return p;
  }
  int Next() {
    std::vector<TMbcsByteType> t = ScanTypes(Line());
    int n = caret.Col + 1;
    if (n <= Len(caret.Row) && t[static_cast<size_t>(n - 1)] == mbTrailByte) ++n;
    return n;
  }

  // --- Text primitives
  void Push(Cmd c) {
    undo.push_back(std::move(c));
    if (clearRedo) redo.clear();
  }
  void Insert(TTextPos p, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (!Inside(p) || text.empty()) return;
    const bool endsWithBreak = (text.back() == '\r' || text.back() == '\n') && ScanTypes(text).back() != mbTrailByte;
    Lines w;
    for (size_t i = 0; i < text.size();) {
      size_t e = text.find_first_of("\r\n", i);
      if (e == std::string_view::npos) {
        w.emplace_back(text.substr(i));
        break;
      }
      w.emplace_back(text.substr(i, e - i));
      i = text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? e + 2 : e + 1;
    }
    if (endsWithBreak) w.emplace_back();
    std::string& l = L[static_cast<size_t>(p.Row)];
    std::string head = l.substr(0, static_cast<size_t>(p.Col - 1)), tail = l.substr(static_cast<size_t>(p.Col - 1));
    if (w.size() == 1) {
      l = head + w[0] + tail;
      caret = {p.Row, p.Col + static_cast<int>(w[0].size())};
    } else {
      l = head + w[0];
      caret = {p.Row + static_cast<int>(w.size()) - 1, static_cast<int>(w.back().size()) + 1};
      w.back() += tail;
      L.insert(L.begin() + p.Row + 1, w.begin() + 1, w.end());
    }
    UpdateDisplay();
    Push({false, p, caret, {}});
  }
  std::string Get(TTextPos a, TTextPos b) const {
    if (!Inside(a) || !Inside(b) || !(a < b)) return {};
    const auto& la = L[static_cast<size_t>(a.Row)];
    if (a.Row == b.Row) return la.substr(static_cast<size_t>(a.Col - 1), static_cast<size_t>(b.Col - a.Col));
    std::string out = la.substr(static_cast<size_t>(a.Col - 1)) + "\r\n";
    for (int r = a.Row + 1; r < b.Row; ++r) out += L[static_cast<size_t>(r)] + "\r\n";
    return out + L[static_cast<size_t>(b.Row)].substr(0, static_cast<size_t>(b.Col - 1));
  }
  void Delete(TTextPos a, TTextPos b) {
    if (!Inside(a) || !Inside(b) || !(a < b)) return;
    std::string removed = Get(a, b);
    L[static_cast<size_t>(a.Row)] = L[static_cast<size_t>(a.Row)].substr(0, static_cast<size_t>(a.Col - 1)) +
                                    L[static_cast<size_t>(b.Row)].substr(static_cast<size_t>(b.Col - 1));
    L.erase(L.begin() + a.Row + 1, L.begin() + b.Row + 1);
    caret = a;
    UpdateDisplay();
    Push({true, a, {}, std::move(removed)});
  }
  void Exec(const Cmd& c) { c.insert ? Insert(c.from, c.text) : Delete(c.from, c.to); }
  void Undo() {
    if (undo.empty()) return;
    Cmd c = std::move(undo.back());
    undo.pop_back();
    const size_t before = undo.size();
    clearRedo = false;
    Exec(c);
    clearRedo = true;
    if (undo.size() > before) {
      redo.push_back(std::move(undo.back()));
      undo.pop_back();
    }
  }
  void Redo() {
    if (redo.empty()) return;
    Cmd c = std::move(redo.back());
    redo.pop_back();
    clearRedo = false;
    Exec(c);
    clearRedo = true;
  }

  // --- Commands
  void DelSel() {
    Delete(selStart, selEnd);
    EndSel();
  }
  void Command(std::uint8_t vk, std::uint8_t shift) {
    const bool ctrl = shift & ssCtrl;
    const int last = static_cast<int>(L.size()) - 1;
    switch (vk) {
      case VkUp: if (caret.Row > 0) --caret.Row, ApplyDisplay(); break;
      case VkDown: if (caret.Row < last) ++caret.Row, ApplyDisplay(); break;
      case VkPrior: caret.Row = std::max(0, caret.Row - kVisibleRows), ApplyDisplay(); break;
      case VkNext: caret.Row = std::min(last, caret.Row + kVisibleRows), ApplyDisplay(); break;
      case VkHome:
        if (ctrl) caret.Row = 0;
        caret.Col = 1;
        UpdateDisplay();
        break;
      case VkEnd:
        if (ctrl) caret.Row = last;
        caret.Col = Len(caret.Row) + 1;
        UpdateDisplay();
        break;
      case VkLeft: {
        int p = Prev();
        if (p > 0) caret.Col = p;
        else if (caret.Row > 0) --caret.Row, caret.Col = Len(caret.Row) + 1;
        UpdateDisplay();
        break;
      }
      case VkRight:
        if (caret.Col > Len(caret.Row)) {
          if (caret.Row < last) ++caret.Row, caret.Col = 1;
        } else {
          caret.Col = Next();
        }
        UpdateDisplay();
        break;
      case VkBack: {
        int p = Prev();
        if (selecting) DelSel();
        else if (p > 0) Delete({caret.Row, p}, caret);
        else if (caret.Row > 0) Delete({caret.Row - 1, Len(caret.Row - 1) + 1}, {caret.Row, 1});
        break;
      }
      case VkDelete:
        if (selecting) DelSel();
        else if (caret.Col <= Len(caret.Row)) Delete(caret, {caret.Row, Next()});
        else if (caret.Row < last) Delete(caret, {caret.Row + 1, 1});
        break;
      case 'C': {
        std::string t = Get(selStart, selEnd);
        if (!t.empty()) clip = t;
        EndSel();
        break;
      }
      case 'X': {
        std::string t = Get(selStart, selEnd);
        if (!t.empty()) clip = t;
        DelSel();
        break;
      }
      case 'V':
        if (!clip.empty()) {
          DelSel();
          Insert(caret, clip);
        }
        break;
      case 'Z': Undo(); break;
      case 'Y': Redo(); break;
    }
  }
  void Key(std::uint8_t vk, std::uint8_t shift) {
    const bool letter = vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Y' || vk == 'Z';
    const bool bound = letter || vk == VkBack || (vk >= VkPrior && vk <= VkDown) || vk == VkDelete;
    if (!bound || (letter && !(shift & ssCtrl))) return;
    if (shift & ssShift) {
      BeginSel();
      Command(vk, shift);
      UpdateSel();
    } else {
      Command(vk, shift);
      EndSel();
    }
  }
  void Typed(std::uint8_t ch) {
    if (!(ch == 9 || ch == 13 || ch >= 32)) return;
    DelSel();
    const char c = static_cast<char>(ch);
    if (lead) {
      const char two[2] = {static_cast<char>(lead), c};
      Insert(caret, std::string_view(two, 2));
      lead = 0;
    } else if (ScanTypes(std::string_view(&c, 1))[0] == mbLeadByte) {
      lead = ch;
    } else {
      Insert(caret, std::string_view(&c, 1));
    }
    EndSel();
  }
  void Scroll(int delta) {
    EndSel();
    long long r = caret.Row + static_cast<long long>(delta) * ScrollStep;
    caret.Row = static_cast<int>(std::clamp<long long>(r, 0, static_cast<long long>(L.size()) - 1));
    ApplyDisplay();
  }

 private:
  bool clearRedo = true;
};

// Bytes that matter to the rules: letters, TAB, CR, LF, lead bytes of both
// ranges, bytes that are only ever trails, and other high bytes.
const std::string kAlphabet("ab \t\r\n\r\n\x82\x82\x81\x9F\xE0\xFC\xA0\x40\x7F\xFF\xFD");

std::string RandomText(std::mt19937& rng, size_t maxLen) {
  std::string s(rng() % (maxLen + 1), ' ');
  for (char& c : s) c = kAlphabet[rng() % kAlphabet.size()];
  return s;
}

long long TotalSteps() {
  if (const char* v = std::getenv("DBCSEDIT_RANDOM_STEPS"); v && *v) return std::atoll(v);
  return DBCSEDIT_RANDOM_DEFAULT_STEPS;
}

void ExpectSame(const TTextEditor& ed, const Model& m, bool allLines) {
  ASSERT_EQ(ed.LineCount(), static_cast<int>(m.L.size()));
  ASSERT_EQ(CaretOf(ed), m.caret);
  ASSERT_EQ(ed.FDisplayCol, m.displayCol);
  ASSERT_EQ(ed.FSelecting, m.selecting);
  ASSERT_EQ(ed.FSelStart, m.selStart);
  ASSERT_EQ(ed.FSelEnd, m.selEnd);
  ASSERT_EQ(ed.FLeadByte, m.lead);
  ASSERT_EQ(ed.UndoStack().Count(), m.undo.size());
  ASSERT_EQ(ed.RedoStack().Count(), m.redo.size());
  ASSERT_EQ(ed.WorkLines().Count(), 0);
  ASSERT_EQ(Clipboard().AsText(), m.clip);
  if (allLines) {
    ASSERT_EQ(ed.Lines().Text(), Joined(m.L));
  } else {
    for (int r = std::max(0, m.caret.Row - 2); r < std::min<int>(ed.LineCount(), m.caret.Row + 3); ++r)
      ASSERT_EQ(ed.Line(r), m.L[static_cast<size_t>(r)]) << "line " << r;
  }
}

void RunSeed(unsigned seed, long long steps) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const bool large = seed % 5 == 0;
  TMemoryClipboard clipboard;
  ScopedClipboard useClipboard(&clipboard);
  Engine e;
  Model m;
  {
    std::string start;
    const int lines = large ? 20000 : static_cast<int>(rng() % 30);
    for (int i = 0; i < lines; ++i) start += RandomText(rng, 12) + "\r\n";
    start.erase(std::remove(start.begin(), start.end(), '\0'), start.end());
    e.LoadBytes(start);
    m.L.clear();
    TStringList split;
    split.SetText(start);
    for (int i = 0; i < split.Count(); ++i) m.L.emplace_back(split.Get(i));
    if (m.L.empty()) m.L.emplace_back();
  }
  const std::string startText = Joined(m.L);
  ASSERT_EQ(e.ed.Lines().Text(), startText);

  auto randomPos = [&]() -> TTextPos {
    int rows = static_cast<int>(m.L.size());
    int row = rng() % 50 == 0 ? static_cast<int>(rng() % static_cast<unsigned>(rows + 2)) - 1
              : large && rng() % 2 ? std::clamp(m.caret.Row + static_cast<int>(rng() % 7) - 3, 0, rows - 1)
                                  : static_cast<int>(rng() % static_cast<unsigned>(rows));
    int len = row >= 0 && row < rows ? m.Len(row) : 0;
    return {row, static_cast<int>(rng() % static_cast<unsigned>(len + 3))};
  };
  static const std::uint8_t keys[] = {VkLeft, VkRight, VkUp, VkDown, VkHome, VkEnd, VkPrior, VkNext,
                                      VkBack, VkDelete, 'C', 'X', 'V', 'Z', 'Y', 'A', 16};
  for (long long step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const unsigned what = rng() % 100;
    const TTextPos before = m.caret;
    bool horizontal = false;
    if (what < 8) {
      TTextPos p = randomPos();
      std::string t = RandomText(rng, rng() % 10 == 0 ? 200 : 8);
      if (rng() % 40 == 0) t += '\0' + RandomText(rng, 3);
      e.ed.InsertText(p, t);
      m.Insert(p, t);
    } else if (what < 14) {
      TTextPos a = randomPos(), b = rng() % 3 ? TTextPos{a.Row + static_cast<int>(rng() % 3), static_cast<int>(rng() % 12)}
                                               : randomPos();
      ASSERT_EQ(e.ed.GetText(a, b), m.Get(a, b));
      e.ed.DeleteText(a, b);
      m.Delete(a, b);
    } else if (what < 20) {
      e.ed.Undo({});
      m.Undo();
    } else if (what < 24) {
      e.ed.Redo({});
      m.Redo();
    } else if (what < 62) {
      std::uint8_t vk = keys[rng() % std::size(keys)];
      std::uint8_t shift = static_cast<std::uint8_t>(rng() % 8);
      if (vk == 'C' || vk == 'X' || vk == 'V' || vk == 'Z' || vk == 'Y') shift |= rng() % 4 ? ssCtrl : 0;
      horizontal = vk == VkLeft || vk == VkRight || vk == VkHome || vk == VkEnd;
      e.ed.ExecuteKey(vk, shift);
      m.Key(vk, shift);
    } else if (what < 97) {
      std::uint8_t ch = rng() % 3 ? static_cast<std::uint8_t>(kAlphabet[rng() % kAlphabet.size()])
                                  : static_cast<std::uint8_t>(rng() % 256);
      e.ed.KeyPressed(ch);
      m.Typed(ch);
    } else {
      int delta = static_cast<int>(rng() % 5) - 2;
      e.ed.ScrollLines(delta);
      m.Scroll(delta);
    }
    const bool all = !large || step % 200 == 0;
    ExpectSame(e.ed, m, all);
    if (!large || step % 500 == 0) {
      ASSERT_NO_THROW(e.ed.Lines().CheckInvariants());
    }
    // A horizontal step from a character boundary lands on one.
    if (horizontal && m.Inside(before) && m.caret.Col <= m.Len(m.caret.Row)) {
      const std::string& l = m.L[static_cast<size_t>(m.caret.Row)];
      ASSERT_NE(ScanTypes(l)[static_cast<size_t>(m.caret.Col - 1)], mbTrailByte);
    }
  }
  ASSERT_NO_THROW(e.ed.Lines().CheckInvariants());
  ExpectSame(e.ed, m, true);
  const std::string finalText = Joined(m.L);

  // Undo all the way back, then redo as many steps forward. (Steps undone
  // before the end stay on the redo stack, past the final text.)
  const size_t done = e.ed.UndoStack().Count();
  for (size_t k = 0; k < done; ++k) e.ed.Undo({});
  ASSERT_EQ(e.ed.UndoStack().Count(), 0u);
  ASSERT_EQ(e.ed.Lines().Text(), startText);
  for (size_t k = 0; k < done; ++k) e.ed.Redo({});
  ASSERT_EQ(e.ed.Lines().Text(), finalText);
  ASSERT_NO_THROW(e.ed.Lines().CheckInvariants());
}

class RandomAgainstModel : public ::testing::TestWithParam<int> {
 protected:
  CodePageScope codePage{932};
};

TEST_P(RandomAgainstModel, EveryStepMatches) {
  const long long total = TotalSteps();
  const long long seeds = std::max<long long>(1, total / kStepsPerSeed);
  long long run = 0;
  for (long long s = GetParam(); s < seeds; s += kShards) {
    RunSeed(static_cast<unsigned>(s), kStepsPerSeed);
    run += kStepsPerSeed;
    if (HasFatalFailure()) return;
  }
  RecordProperty("steps", std::to_string(run));
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomAgainstModel, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& i) { return "Shard" + std::to_string(i.param); });

}  // namespace
}  // namespace dbcs::testing
