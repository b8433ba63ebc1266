#include "ViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "LongWork.h"
#include "platform/ScopeExit.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/HandlerGuard.h"

namespace dbcs {

namespace {

long long g_decoded = 0;

// The byte after the character that starts at byte I of S, by the engine's
// rule: a lead byte takes the byte after it unless that is zero or missing.
std::size_t NextChar(std::string_view S, std::size_t I) {
  const auto b = static_cast<unsigned char>(S[I]);
  return IsLeadByte(b) && I + 1 < S.size() && S[I + 1] != 0 ? I + 2 : I + 1;
}

// Characters in bytes [From, To) of S; From is a character boundary.
int CharsBetween(std::string_view S, std::size_t From, std::size_t To) {
  int n = 0;
  for (std::size_t i = From; i < To; i = NextChar(S, i)) ++n;
  return n;
}

// Bytes [From, From + N) of Line, clamped, in one piece: a line held as one
// string lends its own bytes; a tree line's are copied into Scratch. A
// question reads the stretch it is about, never the whole of a long line.
std::string_view BytesOf(const TLineView& Line, std::size_t From, std::size_t N, std::string& Scratch) {
  if (!Line.Tree()) return Line.Flat().substr(std::min(From, Line.Size()), N);
  Scratch = Line.Copy(From, N);
  return Scratch;
}

// The bytes of a row shown, [From, To) of its line, and the byte after To
// when the line has one: NextChar on them then reads what it reads on the
// whole line, so indexes relative to From give the line's answers.
std::string_view RowBytes(const TLineView& Line, std::size_t From, std::size_t To, std::string& Scratch) {
  return BytesOf(Line, From, To - From + 1, Scratch);
}

// The bytes of line Row the window shows: all of a short line; of a long one
// its start, or on the caret's line (Caret a 0-based boundary) a stretch that
// holds the caret and stays put while the caret moves within half of it.
// Bytes holds them, read through Scratch.
struct TSlice {
  std::size_t From = 0, To = 0;
  std::string_view Bytes;
};
TSlice SliceOf(TTextEditor& Ed, int Row, const TLineView& Line, bool CaretLine, std::size_t Caret,
               std::string& Scratch) {
  const std::size_t size = Line.Size();
  if (size <= kLineWindowBytes) return {0, size, BytesOf(Line, 0, size, Scratch)};
  constexpr std::size_t half = kLineWindowBytes / 2;
  std::size_t target = 0, start = 0;
  if (CaretLine && Caret >= half) {
    target = (Caret / half) * half - half;
    // The stretch starts with the character that holds its first byte, found
    // as the engine finds the caret's (from the line's summaries).
    start = target > 0 && Ed.IsTrailByte(Row, ColumnAt(target)) ? target - 1 : target;
  }
  // The walk below reads no further than the byte at stop.
  const std::size_t stop = std::max(start, target) + kLineWindowBytes;
  const std::string_view S = RowBytes(Line, start, stop, Scratch);
  std::size_t end = 0;
  while (end < S.size() && start + end < stop) end = NextChar(S, end);
  end = std::min(end, S.size());
  return {start, start + end, S.substr(0, end)};
}

const TWindowLine* LineOfRow(const TTextWindow& W, int Row) {
  if (W.Lines.empty() || Row < W.Top || Row >= W.Top + W.Rows()) return nullptr;
  return &W.Lines[static_cast<std::size_t>(Row - W.Top)];
}

}  // namespace

long long WindowBytesDecoded() { return g_decoded; }

int TTextWindow::OffsetOf(const TTextEditor& Ed, TTextPos P) const {
  if (Lines.empty() || P.Row < Top) return 0;
  const TWindowLine* L = LineOfRow(*this, P.Row);
  if (!L) return static_cast<int>(Text.size());
  if (L->Row >= Ed.LineCount()) return L->Offset;  // a window older than the text: no reading past it
  const TLineView line = Ed.LineView(L->Row);
  const std::size_t to = std::min(L->To, line.Size()), from = std::min(L->From, to);
  const std::size_t at = std::clamp<std::size_t>(std::max<TByteCol>(P.Col, 1).Offset().Value(), from, to);
  if (at == L->To) return L->Offset + L->Length;
  std::string scratch;
  const std::string_view S = RowBytes(line, from, to, scratch);
  return L->Offset + std::min(CharsBetween(S, 0, at - from), L->Length);
}

TTextPos TTextWindow::PosOf(const TTextEditor& Ed, int Offset) const {
  if (Lines.empty()) return CaretPos;
  auto it = std::upper_bound(Lines.begin(), Lines.end(), Offset,
                             [](int o, const TWindowLine& L) { return o < L.Offset; });
  const TWindowLine& L = it == Lines.begin() ? Lines.front() : *std::prev(it);
  if (L.Row >= Ed.LineCount()) return CaretPos;
  const TLineView line = Ed.LineView(L.Row);
  const std::size_t to = std::min(L.To, line.Size()), from = std::min(L.From, to);
  int left = std::clamp(Offset - L.Offset, 0, L.Length);
  std::string scratch;
  const std::string_view S = RowBytes(line, from, to, scratch);
  std::size_t i = 0;
  while (left-- > 0 && i < to - from) i = NextChar(S, i);
  return {L.Row, ColumnAt(from + i)};
}

TTextWindow TakeWindow(TTextEditor& Ed, int Top, int Rows) {
  TTextWindow W;
  W.LineCount = Ed.LineCount();
  W.EngineTop = Ed.FTopRow;
  W.Valid = true;
  if (W.LineCount <= 0) return W;
  W.Top = std::clamp(Top, 0, W.LineCount - 1);
  Rows = std::clamp(Rows, 1, W.LineCount - W.Top);
  W.Lines.reserve(static_cast<std::size_t>(Rows));
  std::string scratch;
  for (int r = W.Top; r < W.Top + Rows; ++r) {
    const bool caretLine = r == Ed.FCaretRow;
    const auto [from, to, bytes] = SliceOf(Ed, r, Ed.LineView(r), caretLine,
                                           std::max<TByteCol>(Ed.FCaretCol, 1).Offset().Value(), scratch);
    if (r > W.Top) W.Text += QLatin1Char('\n');
    const QString text = ReadableText(bytes);
    g_decoded += static_cast<long long>(to - from);
    W.Lines.push_back({r, from, to, static_cast<int>(W.Text.size()), static_cast<int>(text.size())});
    W.Text += text;
  }
  W.CaretPos = {Ed.FCaretRow, Ed.FCaretCol};
  W.Caret = W.OffsetOf(Ed, W.CaretPos);
  if (Ed.FSelStart < Ed.FSelEnd) {
    W.SelStart = W.OffsetOf(Ed, Ed.FSelStart);
    W.SelEnd = W.OffsetOf(Ed, Ed.FSelEnd);
  } else {
    W.SelStart = W.SelEnd = W.Caret;
  }
  return W;
}

std::vector<TTextChange> ChangesBetween(const TTextWindow& Old, const TTextWindow& New) {
  std::vector<TTextChange> changes;
  if (!Old.Valid) return changes;  // nothing was told before: nothing to correct
  QString now = Old.Text;
  int caret = Old.Caret;
  // Rows the view scrolled past go or come whole, at the window's start.
  if (New.Top > Old.Top && New.Top < Old.Top + Old.Rows()) {
    const int cut = Old.Lines[static_cast<std::size_t>(New.Top - Old.Top)].Offset;
    changes.push_back({false, 0, now.left(cut)});
    now.remove(0, cut);
    caret -= cut;
  } else if (New.Top < Old.Top && Old.Top < New.Top + New.Rows()) {
    const QString head = New.Text.left(New.Lines[static_cast<std::size_t>(Old.Top - New.Top)].Offset);
    changes.push_back({true, 0, head});
    now.prepend(head);
    caret += static_cast<int>(head.size());
  }
  // One changed stretch, as small as it can be; where that leaves a choice
  // (typing "a" after "a"), it is placed at the caret.
  const qsizetype oldLen = now.size(), newLen = New.Text.size();
  const qsizetype shorter = std::min(oldLen, newLen);
  qsizetype most = 0;  // the longest common start
  while (most < shorter && now[most] == New.Text[most]) ++most;
  qsizetype tail = 0;  // the longest common end
  while (tail < shorter && now[oldLen - 1 - tail] == New.Text[newLen - 1 - tail]) ++tail;
  qsizetype prefix = most;
  if (shorter - tail < most) {
    const qsizetype caretAt = caret >= 0 ? std::min(caret, New.Caret) : New.Caret;
    prefix = std::clamp<qsizetype>(caretAt, shorter - tail, most);
  }
  const qsizetype suffix = std::min(tail, shorter - prefix);
  if (oldLen - prefix - suffix > 0)
    changes.push_back({false, static_cast<int>(prefix), now.mid(prefix, oldLen - prefix - suffix)});
  if (newLen - prefix - suffix > 0)
    changes.push_back({true, static_cast<int>(prefix), New.Text.mid(prefix, newLen - prefix - suffix)});
  return changes;
}

// ---------------------------------------------------------------- TViewText

TViewText::TViewText(QWidget* View)
    : Listening([] { return QAccessible::isActive(); }),
      Tell([](QAccessibleEvent& e) { QAccessible::updateAccessibility(&e); }),
      FView(View) {}

void TViewText::TellFocus() noexcept {
  try {
    if (!FView || !Listening()) return;
    QAccessibleEvent focus(FView, QAccessible::Focus);
    Tell(focus);
  } catch (...) {
  }
}

TTextWindow TViewText::Next(TTextEditor& Ed, TSync How) {
  const int V = Ed.VisibleRows();
  const int most = 2 * V + 2;
  int top = Ed.FTopRow;
  long long rows = V;
  // While the view has not scrolled, the window keeps its rows and grows or
  // shrinks with the lines an edit adds or takes, so the edit is all it tells.
  if (How == TSync::Follow && FShown.Valid && FShown.EngineTop == Ed.FTopRow) {
    top = FShown.Top;
    rows = static_cast<long long>(FShown.Rows()) + Ed.LineCount() - FShown.LineCount;
    rows = std::max<long long>(rows, V);  // a taller view shows more rows
  }
  if (Ed.FCaretRow < top || Ed.FCaretRow >= top + std::clamp<long long>(rows, 1, most)) {
    top = Ed.TopRowKeepingCaret();  // where the next paint puts it
    rows = V;
  }
  return TakeWindow(Ed, top, static_cast<int>(std::clamp<long long>(rows, 1, most)));
}

void TViewText::Sync(TSync How) noexcept {
  try {
    if (!Editor || !FView) return;
    if (!Listening()) {
      FStale = true;
      return;
    }
    if (FStale) {
      FShown = {};
      FTold.reset();
      FBehind = false;
      How = TSync::Reanchor;
    }
    // The new window is in place before anything is told: a listener asks
    // back (the caret's offset) while it takes an event.
    TTextWindow next = Next(*Editor, How);
    const TTextWindow old = std::exchange(FShown, std::move(next));
    FStale = false;
    FTelling = true;
    TScopeExit told([this] { FTelling = false; });
    if (FBehind)
      Retell(FShown);
    else
      Announce(old, FShown);
    FBehind = false;
  } catch (...) {
    // Out of memory, or a listener that failed to take an event: FTold holds
    // what was told, and the next sync tells the text again from there.
    FBehind = true;
  }
}

const TTextWindow& TViewText::Current() {
  if (FBehind && !FStale && !FTelling) Sync();
  if ((FStale || !FShown.Valid) && Editor) {
    FShown = Next(*Editor, TSync::Reanchor);
    FStale = false;
  }
  return FShown;
}

void TViewText::TellText(bool Insert, int Position, const QString& Text) {
  QString after = FTold.value_or(QString());
  if (Insert)
    after.insert(Position, Text);
  else
    after.remove(Position, Text.size());
  if (Insert) {
    QAccessibleTextInsertEvent e(FView, Position, Text);
    Tell(e);
  } else {
    QAccessibleTextRemoveEvent e(FView, Position, Text);
    Tell(e);
  }
  FTold = std::move(after);
}

void TViewText::Retell(const TTextWindow& New) {
  if (FTold) {
    if (!FTold->isEmpty()) TellText(false, 0, *FTold);
    if (!New.Text.isEmpty()) TellText(true, 0, New.Text);
  }
  TellPlaces(TTextWindow{}, New);
}

void TViewText::Announce(const TTextWindow& Old, const TTextWindow& New) {
  if (Old.Valid) FTold = Old.Text;
  for (const TTextChange& c : ChangesBetween(Old, New)) TellText(c.Insert, c.Position, c.Text);
  FTold = New.Text;
  TellPlaces(Old, New);
}

void TViewText::TellPlaces(const TTextWindow& Old, const TTextWindow& New) {
  if (!Old.Valid || Old.Caret != New.Caret || !(Old.CaretPos == New.CaretPos)) {
    QAccessibleTextCursorEvent e(FView, New.Caret);
    Tell(e);
  }
  if (!Old.Valid || Old.SelStart != New.SelStart || Old.SelEnd != New.SelEnd) {
    if (Old.Valid && Old.SelStart == Old.SelEnd && New.SelStart == New.SelEnd) return;  // none before or after
    QAccessibleTextSelectionEvent e(FView, New.SelStart, New.SelEnd);
    Tell(e);
  }
}

// ---------------------------------------------------------------- The accessible object

namespace {

// The piece of the given kind (a character, word, sentence, line) of T that
// holds Offset, as [start, end); at the end of T, the last one (none for a
// character). Bounded by T, the window's text.
std::pair<int, int> PieceAt(const QString& T, int Offset, QAccessible::TextBoundaryType Type) {
  const int n = static_cast<int>(T.size());
  const int at = std::clamp(Offset, 0, n);
  if (n == 0) return {0, 0};
  switch (Type) {
    case QAccessible::CharBoundary: {
      if (at == n) return {n, n};
      int from = at, to = at + 1;
      if (T[at].isLowSurrogate() && at > 0 && T[at - 1].isHighSurrogate()) from = at - 1;
      if (T[at].isHighSurrogate() && to < n && T[to].isLowSurrogate()) ++to;
      return {from, to};
    }
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
      const int in = std::min(at, n - 1);
      QTextBoundaryFinder f(Type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence,
                            T);
      f.setPosition(in);
      int from = f.isAtBoundary() ? in : static_cast<int>(f.toPreviousBoundary());
      f.setPosition(in);
      int to = static_cast<int>(f.toNextBoundary());
      if (from < 0 || from > in) from = 0;
      if (to <= in || to > n) to = n;
      return {from, to};
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: {
      // A row with the break after it; at the end, the last row, which is
      // empty after a final break.
      if (at == n && T[n - 1] == QLatin1Char('\n')) return {n, n};
      const int in = std::min(at, n - 1);
      const int from = in == 0 ? 0 : static_cast<int>(T.lastIndexOf(QLatin1Char('\n'), in - 1)) + 1;
      const int nl = static_cast<int>(T.indexOf(QLatin1Char('\n'), in));
      return {from, nl < 0 ? n : nl + 1};
    }
    default:
      return {0, n};
  }
}

// The attribute run of T that holds Offset: the text of its row, or the break
// after it; -1 (or T's end) asks for the last character; none, (-1, -1),
// outside T.
std::pair<int, int> RunAt(const QString& T, int Offset) {
  const int n = static_cast<int>(T.size());
  if (Offset == -1 || Offset == n) Offset = n - 1;
  if (Offset < 0 || Offset > n) return {-1, -1};
  const int from = Offset == 0 ? 0 : static_cast<int>(T.lastIndexOf(QLatin1Char('\n'), Offset - 1)) + 1;
  const qsizetype nl = T.indexOf(QLatin1Char('\n'), Offset);
  const int to = nl < 0 ? n : static_cast<int>(nl);
  return Offset < to ? std::pair{from, to} : std::pair{to, to + 1};
}

// Runs F for an answer; whatever it throws, Qt gets Fallback.
template <class T, class F>
T Answer(T Fallback, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return Fallback;
  }
}

class TViewAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  TViewAccessible(QWidget* View, std::weak_ptr<TViewText> Text)
      : QAccessibleWidget(View, QAccessible::EditableText), FText(std::move(Text)) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // The keyboard focus is the main window's, whose keys all go to the text.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = true;
    s.focused = widget()->window()->hasFocus() || widget()->hasFocus();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  // --- Text
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    Answer(0, [&] {
      const TTextWindow* w = Window();
      if (w && selectionIndex == 0 && w->SelStart < w->SelEnd) {
        *startOffset = w->SelStart;
        *endOffset = w->SelEnd;
      }
      return 0;
    });
  }
  int selectionCount() const override {
    return Answer(0, [&] {
      const TTextWindow* w = Window();
      return w && w->SelStart < w->SelEnd ? 1 : 0;
    });
  }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex != 0) return;
    Command([](TTextEditor& Ed, const TTextWindow&) { Ed.EndSelection(); });
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    Command([=](TTextEditor& Ed, const TTextWindow& w) {
      const TTextPos from = w.PosOf(Ed, std::min(startOffset, endOffset));
      const TTextPos to = w.PosOf(Ed, std::max(startOffset, endOffset));
      Ed.EndSelection();
      MoveCaret(Ed, from);
      Ed.BeginSelection();
      MoveCaret(Ed, to);
      Ed.UpdateSelection();
    });
  }
  int cursorPosition() const override {
    return Answer(0, [&] {
      const TTextWindow* w = Window();
      return w ? w->Caret : 0;
    });
  }
  void setCursorPosition(int position) override {
    Command([=](TTextEditor& Ed, const TTextWindow& w) {
      Ed.EndSelection();
      MoveCaret(Ed, w.PosOf(Ed, position));
      Ed.EndSelection();
    });
  }
  QString text(int startOffset, int endOffset) const override {
    return Answer(QString(), [&] {
      const TTextWindow* w = Window();
      if (!w) return QString();
      const int n = static_cast<int>(w->Text.size());
      const int from = std::clamp(startOffset, 0, n);
      const int to = endOffset < 0 ? n : std::clamp(endOffset, from, n);
      return w->Text.mid(from, to - from);
    });
  }
  int characterCount() const override {
    return Answer(0, [&] {
      const TTextWindow* w = Window();
      return w ? static_cast<int>(w->Text.size()) : 0;
    });
  }
  // Only the caret has a place on screen that the window knows without
  // measuring text; other characters have none.
  QRect characterRect(int offset) const override {
    return Answer(QRect(), [&] {
      const TTextWindow* w = Window();
      if (!w || offset != w->Caret || !Editor) return QRect();
      const QPoint at = widget()->mapToGlobal(CaretPoint());
      return QRect(at, QSize(1, Editor->LineHeight()));
    });
  }
  // Pieces are read from the window's text, never by Qt's own walk over the
  // whole text, which does not end at the text's end.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                       int* endOffset) const override {
    return Piece(offset, type, startOffset, endOffset, [](const QString& t, int at, auto kind) {
      return PieceAt(t, at, kind);
    });
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                           int* endOffset) const override {
    return Piece(offset, type, startOffset, endOffset, [](const QString& t, int at, auto kind) {
      const int from = PieceAt(t, at, kind).first;
      return from > 0 ? PieceAt(t, from - 1, kind) : std::pair<int, int>{0, 0};
    });
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                          int* endOffset) const override {
    return Piece(offset, type, startOffset, endOffset, [](const QString& t, int at, auto kind) {
      const int n = static_cast<int>(t.size());
      const int to = PieceAt(t, at, kind).second;
      return to < n ? PieceAt(t, to, kind) : std::pair<int, int>{n, n};
    });
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // The text has no attributes; the run that holds an offset is its row's
  // text, or the break after it, as a stock Qt text widget answers. A reader
  // builds a line from these runs, so an empty one would lose a character.
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = -1;
    return Answer(QString(), [&] {
      const TTextWindow* w = Window();
      if (!w) return QString();
      const auto [from, to] = RunAt(w->Text, offset == -2 ? w->Caret : offset);
      *startOffset = from;
      *endOffset = to;
      return QString();
    });
  }

  // --- Editing, each one undoable step that changes all or nothing. Only
  // what text() reads is removed: a break next to bytes the window leaves out
  // (a row shown in part) goes alone, those bytes stay.
  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    Command([=](TTextEditor& Ed, const TTextWindow& w) {
      std::string bytes = FromUnicode(text);
      bytes.resize(std::min(bytes.size(), bytes.find('\0')));  // as typed text: it ends at a zero byte
      const TSpan span = SpanOf(Ed, w, std::min(startOffset, endOffset), std::max(startOffset, endOffset));
      const std::uint64_t revision = Ed.Revision();
      Ed.ReplaceText(span.From, span.To, bytes + span.Kept);
      if (Ed.Revision() == revision) return;
      // The caret after the new text, before the bytes kept.
      if (!span.Kept.empty()) {
        Ed.FCaretCol -= span.Kept.size();
        Ed.UpdateDisplayCol();
      }
      // No selection is left over from before: its ends named text that moved
      // or went, and the next key would take it as chosen.
      Ed.EndSelection();
    });
  }

 private:
  const TTextWindow* Window() const {
    const std::shared_ptr<TViewText> t = FText.lock();
    return t && Editor ? &t->Current() : nullptr;
  }
  QPoint CaretPoint() const {
    const std::shared_ptr<TViewText> t = FText.lock();
    return t && t->CaretPoint ? t->CaretPoint() : QPoint();
  }
  // The document's range that holds the window's text [A, B), and the bytes
  // in it that the window leaves out (of rows shown in part), in order: the
  // edit of [A, B) replaces From..To by its text followed by Kept. A range
  // that begins on the break after a row shown in part begins at that line's
  // end, past the bytes left out.
  struct TSpan {
    TTextPos From, To;
    std::string Kept;
  };
  static TSpan SpanOf(TTextEditor& Ed, const TTextWindow& W, int A, int B) {
    const int n = static_cast<int>(W.Text.size());
    A = std::clamp(A, 0, n);
    B = std::clamp(B, A, n);
    TSpan span{W.PosOf(Ed, A), W.PosOf(Ed, B), {}};
    if (W.Lines.empty() || A == B) return span;
    // The rows of A and B: the last that starts at or before each.
    std::size_t first = 0, last = 0;
    for (std::size_t k = 0; k < W.Lines.size(); ++k) {
      if (W.Lines[k].Offset <= A) first = k;
      if (W.Lines[k].Offset <= B) last = k;
    }
    for (std::size_t k = first; k <= last; ++k)
      if (W.Lines[k].Row >= Ed.LineCount()) return {span.From, span.From, {}};  // a stale window: no edit
    if (first == last) return span;
    // The bytes the edit keeps, read from their lines as they are held.
    auto keep = [&](const TLineView& Line, std::size_t From, std::size_t To) {
      From = std::min(From, Line.Size());
      To = std::clamp(To, From, Line.Size());
      const std::size_t at = span.Kept.size();
      span.Kept.resize(at + (To - From));
      Line.Write(span.Kept.data() + at, From, To - From);
    };
    const TWindowLine& head = W.Lines[first];
    const TLineView headLine = Ed.LineView(head.Row);
    if (A == head.Offset + head.Length)
      span.From = {head.Row, ColumnAt(headLine.Size())};
    else
      keep(headLine, head.To, headLine.Size());
    for (std::size_t k = first + 1; k <= last; ++k) {
      const TWindowLine& L = W.Lines[k];
      const TLineView line = Ed.LineView(L.Row);
      keep(line, 0, L.From);
      if (k < last) keep(line, L.To, line.Size());
    }
    return span;
  }
  template <class F>
  QString Piece(int Offset, QAccessible::TextBoundaryType Type, int* Start, int* End, F&& Find) const {
    *Start = *End = 0;
    return Answer(QString(), [&] {
      const TTextWindow* w = Window();
      if (!w) return QString();
      const auto [from, to] = Find(w->Text, Offset, Type);
      *Start = from;
      *End = to;
      return w->Text.mid(from, to - from);
    });
  }
  static void MoveCaret(TTextEditor& Ed, TTextPos P) {
    Ed.FCaretRow = P.Row;
    Ed.FCaretCol = P.Col;
    Ed.UpdateDisplayCol();
  }
  // A change asked for by the screen reader: run like a key's command (an
  // error is reported after the call, never thrown into Qt), then told;
  // dropped, as keys are, while background work runs.
  template <class F>
  void Command(F&& f) {
    const std::shared_ptr<TViewText> t = FText.lock();
    if (!t || !Editor || DroppingInput()) return;
    RunGuarded([&] { f(*Editor, t->Current()); }, ErrorReport::AfterEvent);
    if (t->AfterCommand) RunGuarded([&] { t->AfterCommand(); }, ErrorReport::AfterEvent);
    t->Sync();
  }

  std::weak_ptr<TViewText> FText;
};

std::vector<std::weak_ptr<TViewText>>& Registered() {
  static std::vector<std::weak_ptr<TViewText>> texts;
  return texts;
}

QAccessibleInterface* ViewFactory(const QString&, QObject* Object) {
  try {
    for (const std::weak_ptr<TViewText>& w : Registered()) {
      const std::shared_ptr<TViewText> t = w.lock();
      if (!t || !Object) continue;
      if (t->View() == Object) return new TViewAccessible(t->View(), w);
      // The frame drawn around the view is a panel to a screen reader: as a
      // bare QFrame it reads as a window of its own, and a reader then takes
      // the text for being outside the active window and ignores its caret.
      if (t->View() && t->View()->parentWidget() == Object && Object->isWidgetType() &&
          Object != t->View()->window())
        return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::Pane);
    }
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

void InstallViewAccessible(const std::shared_ptr<TViewText>& Text) {
  auto& texts = Registered();
  std::erase_if(texts, [](const std::weak_ptr<TViewText>& w) { return w.expired(); });
  texts.push_back(Text);
  static const bool installed = [] {
    QAccessible::installFactory(ViewFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace dbcs
