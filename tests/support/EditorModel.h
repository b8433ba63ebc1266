// A plain reference of the engine's editing rules, for random runs that
// compare the engine with it after every step: the document as a vector of
// byte lines, the caret and its remembered display column, the selection, the
// pending lead byte, both histories (one entry per text primitive) and the
// clipboard's text. Character boundaries and display cells are read from the
// bytes by its own loop over its own lead-byte ranges, not by the engine's.
// Positions and rules are the engine's (iEditor.h); the view is Engine's
// default one (18 rows a page).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "iEditor.h"

namespace dbcs::testing {

class EditorModel {
 public:
  using Lines = std::vector<std::string>;
  static constexpr int kVisibleRows = 18;  // 340-pixel view, 20-pixel lines

  struct Cmd {
    bool insert;  // re-inserts text at from; otherwise deletes from..to
    TTextPos from, to;
    std::string text;
  };

  // The lead bytes of the double-byte pages by number; any other page has none.
  explicit EditorModel(int codePage) {
    auto leads = [&](int first, int last) {
      for (int b = first; b <= last; ++b) leadByte_[static_cast<size_t>(b)] = true;
    };
    if (codePage == 932) leads(0x81, 0x9F), leads(0xE0, 0xFC);
    if (codePage == 936 || codePage == 949 || codePage == 950) leads(0x81, 0xFE);
  }

  Lines L{""};
  TTextPos caret{0, 1};
  long long displayCol = 1;
  bool selecting = false;
  TTextPos anchor{0, 0}, selStart{0, 1}, selEnd{0, 1};
  std::uint8_t lead = 0;
  std::vector<Cmd> undo, redo;
  std::string clip;

  // --- Bytes
  bool IsLead(char c) const { return leadByte_[static_cast<unsigned char>(c)]; }
  // Byte kinds of s read from its first byte: a lead byte opens a character
  // whose next byte, whatever it is, is the trail.
  std::vector<TMbcsByteType> Types(std::string_view s) const {
    std::vector<TMbcsByteType> t(s.size(), mbSingleByte);
    for (size_t i = 0; i < s.size(); ++i) {
      if (!IsLead(s[i])) continue;
      t[i] = mbLeadByte;
      if (++i < s.size()) t[i] = mbTrailByte;
    }
    return t;
  }
  // Display cells of s: one a byte, TabWidth for a TAB that is no trail byte.
  long long Cells(std::string_view s) const {
    std::vector<TMbcsByteType> t = Types(s);
    long long n = 0;
    for (size_t i = 0; i < s.size(); ++i) n += s[i] == '\t' && t[i] != mbTrailByte ? TabWidth : 1;
    return n;
  }
  // Whether p stands on the trail byte of a character.
  bool OnTrail(TTextPos p) const {
    const std::string& l = L[static_cast<size_t>(p.Row)];
    return p.Col >= 1 && p.Col <= static_cast<int>(l.size()) && Types(l)[static_cast<size_t>(p.Col - 1)] == mbTrailByte;
  }

  std::string& Line() { return L[static_cast<size_t>(caret.Row)]; }
  int Len(int row) const { return static_cast<int>(L[static_cast<size_t>(row)].size()); }
  bool Inside(TTextPos p) const {
    return p.Row >= 0 && p.Row < static_cast<int>(L.size()) && p.Col >= 1 && p.Col <= Len(p.Row) + 1;
  }

  // --- Loading: the text up to its first zero byte, split at CR, LF and
  // CR LF; a final break adds no line; no text gives one empty line. The
  // caret, selection, lead byte and histories start again.
  void Load(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    L.clear();
    for (size_t i = 0; i < bytes.size();) {
      const size_t e = std::min(bytes.find_first_of("\r\n", i), bytes.size());
      L.emplace_back(bytes.substr(i, e - i));
      i = e + (e + 1 < bytes.size() && bytes[e] == '\r' && bytes[e + 1] == '\n' ? 2 : 1);
    }
    if (L.empty()) L.emplace_back();
    caret = selStart = selEnd = {0, 1};
    displayCol = 1;
    selecting = false;
    lead = 0;
    undo.clear();
    redo.clear();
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
    displayCol = Cells(std::string_view(Line()).substr(0, static_cast<size_t>(caret.Col - 1))) + 1;
    UpdateSel();
  }
  void ApplyDisplay() {
    const std::string& s = Line();
    std::vector<TMbcsByteType> t = Types(s);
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
    std::vector<TMbcsByteType> t = Types(Line());
    int p = caret.Col.Value() - 1;
    if (p > 0 && t[static_cast<size_t>(p - 1)] == mbTrailByte) --p;
    return p;
  }
  int Next() {
    std::vector<TMbcsByteType> t = Types(Line());
    int n = caret.Col.Value() + 1;
    if (n <= Len(caret.Row) && t[static_cast<size_t>(n - 1)] == mbTrailByte) ++n;
    return n;
  }
  // The caret put at p with the selection ended, as a test puts the engine's
  // (EndSelection, then the caret fields, then UpdateDisplayCol).
  void Place(TTextPos p) {
    EndSel();
    caret = p;
    UpdateDisplay();
  }
  // The engine's SelectRange: From..To selected with the caret at To.
  void SelectRange(TTextPos from, TTextPos to) {
    if (!Inside(from) || !Inside(to) || to < from) return;
    lead = 0;
    Place(from);
    BeginSel();
    caret = to;
    UpdateDisplay();
  }

  // --- Text primitives
  void Push(Cmd c) {
    undo.push_back(std::move(c));
    if (clearRedo) redo.clear();
  }
  void Insert(TTextPos p, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (!Inside(p) || text.empty()) return;
    const bool endsWithBreak = (text.back() == '\r' || text.back() == '\n') && Types(text).back() != mbTrailByte;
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
  // ExecuteKey: the default key table's bindings, Shift extending the selection.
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
  // KeyPressed: a lead byte waits for the next byte; the two go in as one.
  void Typed(std::uint8_t ch) {
    if (!(ch == 9 || ch == 13 || ch >= 32)) return;
    DelSel();
    const char c = static_cast<char>(ch);
    if (lead) {
      const char two[2] = {static_cast<char>(lead), c};
      Insert(caret, std::string_view(two, 2));
      lead = 0;
    } else if (IsLead(c)) {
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
  std::array<bool, 256> leadByte_{};
  bool clearRedo = true;
};

// Asserts that the engine is the model: the line count and every line, and
// the lines joined (only the lines around the caret unless allLines), the
// caret, the display column, the selection, the pending lead byte, the sizes
// of both histories, an empty work list and the clipboard's text. What names
// the step in a failure.
inline void ExpectMatches(const TTextEditor& ed, const EditorModel& m, bool allLines, const std::string& what = {}) {
  ASSERT_EQ(ed.LineCount(), static_cast<int>(m.L.size())) << what;
  const int first = allLines ? 0 : std::max(0, m.caret.Row - 2);
  const int end = allLines ? ed.LineCount() : std::min(ed.LineCount(), m.caret.Row + 3);
  for (int r = first; r < end; ++r) {
    const std::string_view got = ed.Line(r), want = m.L[static_cast<size_t>(r)];
    if (got == want) continue;
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    FAIL() << what << ": line " << r << " has " << got.size() << " bytes, the model's " << want.size()
           << ", first differing at column " << (diff.first - got.begin()) + 1;
  }
  if (allLines) {
    ASSERT_TRUE(ed.Lines().Text() == Joined(m.L)) << what << ": the lines joined differ";
  }
  ASSERT_EQ(CaretOf(ed), m.caret) << what;
  ASSERT_EQ(ed.FDisplayCol, m.displayCol) << what << ", caret " << m.caret;
  ASSERT_EQ(ed.FSelecting, m.selecting) << what;
  ASSERT_EQ(ed.FSelStart, m.selStart) << what;
  ASSERT_EQ(ed.FSelEnd, m.selEnd) << what;
  ASSERT_EQ(ed.FLeadByte, m.lead) << what;
  ASSERT_EQ(ed.UndoStack().Count(), m.undo.size()) << what;
  ASSERT_EQ(ed.RedoStack().Count(), m.redo.size()) << what;
  ASSERT_EQ(ed.WorkLines().Count(), 0) << what;
  ASSERT_TRUE(Clipboard().AsText() == m.clip) << what << ": the clipboard's text differs";
}

}  // namespace dbcs::testing
