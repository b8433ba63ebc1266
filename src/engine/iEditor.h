// The editing engine and text view: a document of code-page byte lines, the caret
// and selection, the three text primitives, unlimited undo and redo, clipboard
// and keyboard commands, and painting of the visible lines.
//
// Positions are (Row, Col): Row 0-based, Col the 1-based byte column before
// which the position lies (1 .. line length + 1). Columns, byte offsets and
// display cells are distinct types (Units.h). Operations check their positions and
// silently do nothing when they do not lie inside the text. Nothing here
// includes a toolkit header: drawing goes through platform/Graphics.h.
//
// Every command is all or nothing: it completes, or it throws (EOutOfMemory,
// std::bad_alloc, a clipboard or file error) with the lines, caret, display
// column, selection, anchor, top row, pending lead byte and both histories as
// they were before it. A change that would make a line longer or the document
// longer than the line store's limits throws EOutOfMemory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "Columns.h"
#include "Units.h"
#include "platform/ByteString.h"
#include "platform/Clipboard.h"
#include "platform/Keys.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/FileReader.h"
#include "platform/Graphics.h"
#include "platform/LineText.h"
#include "platform/ObjectStack.h"
#include "platform/StringList.h"

namespace dbcs {

// Look constants (TabWidth is a column rule: Columns.h).
constexpr int ScrollMargin = 1;
constexpr TColor BackColor = clWhite;
constexpr TColor TextColor = clBlack;
constexpr TColor CaretColor = clBlack;
constexpr TColor GuideColor = clSilver;
constexpr TColor SelBackColor = clHighlight;
constexpr TColor SelTextColor = clHighlightText;
constexpr int LineMargin = 4;
constexpr int ScrollStep = 5;

struct TTextPos {
  std::int32_t Row = 0;  // 0-based line
  TByteCol Col = 1;
  friend bool operator==(const TTextPos&, const TTextPos&) = default;
  friend bool operator<(const TTextPos& a, const TTextPos& b) {
    return a.Row < b.Row || (a.Row == b.Row && a.Col < b.Col);
  }
};

class TTextEditor;

// A deleted or copied text with at least this many whole lines inside it is
// kept as lines that share the document's storage, not as bytes.
constexpr int kLinesKeptAsLines = 256;

// The text of an undo step: immutable and shared. A large one lives in
// huge-page memory, so recording a big deletion does not fault in the text one
// small page at a time; one across many lines is kept as those lines, sharing
// their storage, so it costs the lines' blocks, not their bytes.
class TByteText {
 public:
  TByteText() = default;
  TByteText(std::string_view text) : chunk_(ChunkFromText(text)) {}  // NOLINT: copies
  explicit TByteText(std::shared_ptr<const ByteChunk> chunk) : chunk_(std::move(chunk)) {}
  explicit TByteText(std::shared_ptr<const TLineText> lines) : lines_(std::move(lines)) {}
  // The text as lines joined by LF, or null when it is held as bytes.
  const TLineText* Lines() const { return lines_.get(); }
  // The bytes of a text held as bytes; empty for one held as lines.
  std::string_view Bytes() const {
    return chunk_ ? std::string_view(chunk_->Data(), chunk_->Size()) : std::string_view();
  }
  size_t Size() const { return lines_ ? lines_->Size() : Bytes().size(); }
  // The text's bytes, however it is held.
  std::string Text() const { return lines_ ? lines_->Text() : std::string(Bytes()); }
  friend bool operator==(const TByteText& a, std::string_view b) { return a.Text() == b; }
  friend std::ostream& operator<<(std::ostream& os, const TByteText& t) { return os << t.Text(); }

 private:
  std::shared_ptr<const ByteChunk> chunk_;
  std::shared_ptr<const TLineText> lines_;
};

// One undo or redo step: re-applies one text primitive.
class TCommand {
 public:
  virtual ~TCommand() = default;
  virtual void Execute(TTextEditor& AEditor) const = 0;
};

class TInsertCommand : public TCommand {
 public:
  TInsertCommand(TTextPos Pos, TByteText Text) : FPos(Pos), FText(std::move(Text)) {}
  void Execute(TTextEditor& AEditor) const override;
  const TTextPos FPos;
  const TByteText FText;
};

class TDeleteCommand : public TCommand {
 public:
  TDeleteCommand(TTextPos FromPos, TTextPos ToPos) : FFromPos(FromPos), FToPos(ToPos) {}
  void Execute(TTextEditor& AEditor) const override;
  const TTextPos FFromPos;
  const TTextPos FToPos;
};

// A replacement undone and redone as one step: replaces FFromPos..FToPos by
// FText through ReplaceText, which records the reverse replacement. Its fields
// are set by ReplaceText once the change is made (the step is made before it,
// so that recording it cannot fail).
class TReplaceCommand : public TCommand {
 public:
  void Execute(TTextEditor& AEditor) const override;
  TTextPos FFromPos;
  TTextPos FToPos;
  TByteText FText;
};

// How a file's load ended: where and why its text ended, and the file's line
// (1-based) that end lies on.
struct TLoadReport {
  TFileEnd End;
  long long EndLine = 1;
};

// A file read into lines, not yet the document.
struct TLoadedFile {
  TStringList Lines;
  TLoadReport Report;
};

class TTextEditor;
using TKeyCommand = void (TTextEditor::*)(TShiftState);

class TTextEditor {
 public:
  // Builds one empty line, empty histories and the default key table. The paint
  // box belongs to the caller and must outlive the engine.
  explicit TTextEditor(TPaintBox* APaintBox);
  ~TTextEditor();
  TTextEditor(const TTextEditor&) = delete;
  TTextEditor& operator=(const TTextEditor&) = delete;

  // --- State and loading
  void Clear();
  // Replaces the document by the file's lines and forgets the history; tells
  // where and why the file's text ended. On any error (EFOpenError, or
  // EOutOfMemory when the file does not fit) the engine stays exactly as it
  // was: document, caret, selection, view and both histories.
  TLoadReport LoadFromFile(const std::string& FileName);
  // The two halves of LoadFromFile, for a load on another thread. ReadFile
  // touches no engine: it replaces Into's lines by the file's (Into is left
  // as it was on error; Progress as ReadWholeFile tells it). TakeFile makes
  // them the document, as LoadFromFile does, under the code page in force now
  // (which may differ from the one they were read under), and cannot fail;
  // File is left holding the old lines, to be freed where that is convenient.
  static void ReadFile(const std::string& FileName, TLoadedFile& Into, const TReadProgress& Progress = {});
  void TakeFile(TLoadedFile& File) noexcept;

  // --- Caret columns and selection
  // The column where the character before the caret starts (0 at the start
  // of the line), and the one after the caret's character.
  TByteCol PrevCharPos() const;
  TByteCol NextCharPos() const;
  void UpdateDisplayCol();
  void ApplyDisplayCol();
  void BeginSelection();
  void EndSelection();
  void UpdateSelection();

  // --- Text primitives (the only operations that change or extract text)
  void InsertText(TTextPos Pos, std::string_view Text);
  void DeleteText(TTextPos FromPos, TTextPos ToPos);
  // DeleteText(FromPos, ToPos), then InsertText(FromPos, Text), as one change
  // and one undo step (a TReplaceCommand); on any error nothing changes. With
  // an empty range or an empty text it is the one primitive left, with its
  // own step; positions not in the text are ignored as those ignore them.
  void ReplaceText(TTextPos FromPos, TTextPos ToPos, std::string_view Text);
  std::string GetText(TTextPos FromPos, TTextPos ToPos) const;

  // --- History. Undo and Redo keep their step on its stack until it has run.
  void PushUndo(std::unique_ptr<TCommand> Cmd);
  void Undo(TShiftState Shift);
  void Redo(TShiftState Shift);

  // --- Clipboard commands
  void CopySelection(TShiftState Shift);
  void CutSelection(TShiftState Shift);
  void PasteText(TShiftState Shift);
  void DeleteSelection(TShiftState Shift);

  // --- Keyboard
  void LoadKeyTable(const std::string& FileName);
  void ExecuteKey(std::uint8_t Key, TShiftState Shift);
  void KeyPressed(std::uint8_t Ch);
  // Forgets a lead byte waiting for its trail byte. The window calls it when a
  // keystroke's character fails, so the next key does not pair with it.
  void CancelLeadByte();
  void InsertChar(std::uint8_t Ch);
  void ScrollLines(std::int32_t Delta);
  void MoveToPoint(TPoint P);
  void MoveUp(TShiftState Shift);
  void MoveDown(TShiftState Shift);
  void MoveLeft(TShiftState Shift);
  void MoveRight(TShiftState Shift);
  void PageUp(TShiftState Shift);
  void PageDown(TShiftState Shift);
  void MoveHome(TShiftState Shift);
  void MoveEnd(TShiftState Shift);
  void BackspaceKey(TShiftState Shift);
  void DeleteKey(TShiftState Shift);

  // --- Commands of the window's find bar and shortcuts. Each forgets a lead
  // byte waiting for its trail byte: the caret leaves the place it was typed.
  // Selects From..To (To after From, both inside the text) with the caret at
  // To, as Shift+movement from From to To leaves the selection and anchor.
  void SelectRange(TTextPos From, TTextPos To);
  // The caret to column 1 of 0-based Row, kept to the document, as Ctrl+Home
  // and then Down would move it: display column 1, selection ended.
  void MoveToRow(long long Row);
  // Everything selected, caret at the end, as Ctrl+Home then Shift+Ctrl+End.
  void SelectAll();
  // Changes whenever the lines do (an edit, undo, redo, load or Clear), so a
  // reader of the lines can tell they are still the ones it read.
  std::uint64_t Revision() const { return FRevision; }

  // --- View
  int LineHeight();
  int VisibleRows();
  // Scrolls so the caret's line stays in view, draws the view onto Canvas (the
  // paint box's canvas, whose font it uses) and reports the caret point. Only the
  // visible lines, and of each only the bytes that can reach the view, are read.
  void Paint(TCanvas& Canvas, int& CaretX, int& CaretY);
  // The top row the next paint will show: the current one, moved only as far
  // as it takes to keep the caret's line and one line beyond it in view.
  int TopRowKeepingCaret();

  // Whether the byte column Col lies before in line Row is the trail byte of
  // a double-byte character, read back no further than the line's nearest
  // summary point.
  bool IsTrailByte(int Row, TByteCol Col);

  // --- Read-only views for the window and tests
  int LineCount() const { return FLines.Count(); }
  // Line Row's bytes in one piece: a long line is copied out once (for tests
  // and tools; the engine reads long lines through LineView).
  std::string_view Line(int Row) const { return FLines.Get(Row); }
  TLineView LineView(int Row) const { return FLines.View(Row); }
  const TStringList& Lines() const { return FLines; }
  const TStringList& WorkLines() const { return FWorkLines; }
  const TObjectStack<TCommand>& UndoStack() const { return FUndoStack; }
  const TObjectStack<TCommand>& RedoStack() const { return FRedoStack; }
  TKeyCommand KeyTableEntry(std::uint8_t Key) const { return FKeyTable[Key]; }
  const std::string& KeyPath() const { return FKeyPath; }
  const TBitmap* LineBitmap() const { return FLineBitmap.get(); }

  // Fields, named as the rest of the program knows them. The window reads
  // FCaretRow and FCaretCol; everything else is the engine's own.
  std::int32_t FCaretRow = 0;
  TByteCol FCaretCol = 1;
  TCells FDisplayCol = 1;  // a line of TABs can take it past 2^31
  std::int32_t FTopRow = 0;
  TTextPos FSelStart{0, 1};
  TTextPos FSelEnd{0, 1};
  TTextPos FAnchor{0, 0};
  bool FSelecting = false;
  bool FClearRedo = true;
  std::uint8_t FLeadByte = 0;

 private:
  // DeleteText(From, To) when From < To, then InsertText at the caret when
  // Text is not empty, with EndSelection between them when asked: their lines,
  // caret and undo steps, but prepared whole and then committed as one change.
  // Lines, when given, is the text to insert (Text is then empty).
  void Replace(TTextPos From, TTextPos To, std::string_view Text, bool EndSelectionBetween,
               const TLineText* Lines = nullptr);
  // InsertText of a text held as lines: they are put in as they are, not
  // split again, so undoing a large deletion costs blocks, not bytes.
  friend class TInsertCommand;
  void InsertLines(TTextPos Pos, const TLineText& Text);
  // What a text primitive does once its lines have changed: the caret, the
  // display column, a repaint request and the reverse step. Cannot fail once
  // the undo stack has room.
  void CommitPrimitive(TTextPos Caret, std::unique_ptr<TCommand> Reverse);
  // Undo and Redo: runs the step on top of Steps, which stays there until it
  // has run; the reverse it records ends on top of Reverses.
  void Replay(TObjectStack<TCommand>& Steps, TObjectStack<TCommand>& Reverses);
  // The text from From to To (From < To, both inside the text), lines joined
  // by LineEnd: the text a deletion takes out.
  std::shared_ptr<ByteChunk> JoinedText(TTextPos From, TTextPos To, std::string_view LineEnd = "\n") const;
  // The same text held as lines: a copy of the lines between sharing their
  // storage, and of the parts of the first and last.
  std::shared_ptr<const TLineText> LinesText(TTextPos From, TTextPos To, std::string_view LineEnd) const;
  // The parts of Replace, in order: the text a deletion takes out, as the step
  // that puts it back; the new lines in FWorkLines for a change that is not
  // within one line (returns where the caret ends); the commit.
  std::unique_ptr<TCommand> RemovedTextStep(TTextPos From, TTextPos To) const;
  TTextPos PrepareNewLines(TTextPos From, TTextPos To, std::string_view Text, const TLineText* Lines);
  // Puts GetText's text on the clipboard: as lines when it spans many.
  void CopyToClipboard(TTextPos FromPos, TTextPos ToPos) const;
  // DeleteSelection, then InsertText at the caret, as one change.
  void ReplaceSelection(std::string_view Text);
  bool InsideText(TTextPos P) const;
  bool UsableRange(TTextPos FromPos, TTextPos ToPos) const;
  void Invalidate() noexcept;
  // What Clear resets besides the lines: caret, view, selection, histories.
  void ForgetDocumentState() noexcept;
  TTextPos Caret() const { return {FCaretRow, FCaretCol}; }
  void SetRowClamped(long long Row);
  // Bytes of the start of Line that can be seen in a view Width pixels wide;
  // Line may be only the line's first bytes, MostVisible(Width) + 2 of them.
  std::string_view VisiblePart(TCanvas& C, std::string_view Line, int Width);
  static size_t MostVisible(int Width);
  // The first bytes of line Row, enough for VisiblePart (copied into Scratch
  // when the line's first piece is shorter).
  std::string_view LineHead(int Row, int Width, std::string& Scratch) const;
  // The parts of Paint, in order: the top row that keeps the caret in view;
  // the visible lines (returns how many; CaretVisible gets the caret line's
  // visible part when it is among them); one line with its selection, onto
  // the line bitmap; the background below the lines; the guide and the caret.
  void ScrollToCaret();
  int PaintLines(TCanvas& Canvas, std::optional<std::string>& CaretVisible);
  void PaintLine(TCanvas& B, int Row, std::string_view S, std::string_view Visible, int W, int LH);
  void PaintBelowLines(TCanvas& Canvas, int Drawn);
  void PaintCaret(TCanvas& Canvas, std::optional<std::string> CaretVisible, int& CaretX, int& CaretY);
  // Width of ExpandTabs of the first PrefixBytes bytes of Line (whose first
  // bytes are Visible), measured no further than Visible; past it, a width at
  // least as large as Visible's.
  int CappedWidth(TCanvas& C, size_t PrefixBytes, std::string_view Visible);

  // The engine's small state: what a failed command puts back.
  struct TState {
    std::int32_t CaretRow;
    TByteCol CaretCol;
    TCells DisplayCol;
    std::int32_t TopRow;
    TTextPos SelStart, SelEnd, Anchor;
    bool Selecting, ClearRedo;
    std::uint8_t LeadByte;
  };
  TState SavedState() const;
  void RestoreState(const TState& S);
  // Puts the small state back, and empties FWorkLines, when the command it
  // guards ends by an exception. The lines and histories are the primitives'
  // own to keep whole: they change only once nothing more can fail. When the
  // lines changed meanwhile (a command run by events a paste waits through),
  // the state that change left stands: the saved one may lie past the end.
  class TRollback {
   public:
    explicit TRollback(TTextEditor& Ed);
    ~TRollback();
    TRollback(const TRollback&) = delete;
    TRollback& operator=(const TRollback&) = delete;

   private:
    TTextEditor& FEd;
    TState FSaved;
    std::uint64_t FRevision;
    int FUncaught;
  };

  TStringList FLines;
  std::uint64_t FRevision = 0;
  TStringList FWorkLines;
  TObjectStack<TCommand> FUndoStack;
  TObjectStack<TCommand> FRedoStack;
  std::unique_ptr<TBitmap> FLineBitmap;
  TPaintBox* FPaintBox;
  std::array<TKeyCommand, 256> FKeyTable{};
  std::string FKeyPath;
};

// The program's one engine; created and freed by the main window.
extern TTextEditor* Editor;

}  // namespace dbcs
