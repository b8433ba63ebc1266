// The main window: the File menu, the text view with its two scroll bars and
// the status bar. It holds no document state: each event goes to one engine
// operation of the global Editor, which the window creates and frees.
#pragma once

#include <functional>

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <memory>
#include <string>

#include "StatusNotice.h"
#include "ViewAccessible.h"
#include "iEditor.h"
#include "platform/qt/OpenDialog.h"
#include "platform/qt/QtGraphics.h"
#include "platform/qt/ScrollBar.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QStatusBar;
namespace dbcs {
class TFindBar;
class TPrimarySelection;
}

// The local file a drop names first, as the exact path bytes: the raw
// "text/uri-list" is percent-decoded here, so a name that is not valid UTF-8
// survives. Empty when the drop names no local file; URIs of another host, with
// a relative path or with a zero byte in the path name none, whichever form
// the drop carries them in.
std::string FirstDroppedFile(const QMimeData& Data);

class TForm1 : public QMainWindow {
 public:
  explicit TForm1(QWidget* parent = nullptr);  // FormCreate
  ~TForm1() override;                          // FormDestroy

  // Components, as the layout names them.
  QStatusBar* StatusBar1;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* Open1;
  QAction* Reopen1;
  QAction* Save1;
  QAction* SaveAs1;
  QAction* Close1;
  QAction* Exit1;
  std::unique_ptr<dbcs::TOpenDialog> OpenDialog1;
  QFrame* PanelBack;
  dbcs::QtPaintBox* PaintBox1;
  QWidget* PanelBottom;
  QLabel* Label1;
  std::unique_ptr<dbcs::TScrollBar> ScrollH;
  std::unique_ptr<dbcs::TScrollBar> ScrollV;
  dbcs::TFindBar* FindBar1;  // find, go to line and select all, with their shortcuts

  // Handlers, callable directly by tests; the Qt events below route to them.
  void Open1Click();
  void WMDropFiles(const std::string& Path);
  void UpdateScrollPage();
  void FormKeyDown(std::uint16_t Key, dbcs::TShiftState Shift);
  void FormKeyPress(std::uint8_t Key);
  void FormMouseWheel(int WheelDelta);
  void PaintBox1MouseDown(QPoint P);
  void ScrollVScroll();
  void ScrollVChange();
  void ScrollHScroll();

  int LastVPos() const { return FLastVPos; }
  // The caret point the latest paint reported, in the view's pixels.
  QPoint CaretPoint() const { return FCaretPoint; }
  QString PreeditText() const { return FPreedit; }
  // The status bar's notice beside the two panels; empty when none shows.
  QString Notice() const { return FNotice->Text(); }
  // Takes the notice away: a key came, the window's own shortcuts included.
  void ClearNotice() { FNotice->Clear(); }
  // The text a screen reader is given, and the events it gets.
  dbcs::TViewText& ViewText() { return *FViewText; }
  // The caret rectangle and font for the input method's composition window.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Tab belongs to the text, not to focus navigation.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  // Reads the file on a worker thread, the window repainting meanwhile, and
  // makes it the document; a file that cannot be loaded leaves the document
  // as it was. Either way the view is repainted.
  // Page is the code page to show it in, or kAutomaticCodePage; it is put in
  // force only once the file is read.
  void LoadDocument(const std::string& Path, int Page);
  // Runs Work on a worker thread with its progress shown as What, a running
  // search held meanwhile: its result would move the selection the work's
  // command (an open, a paste, a cut) then keeps or deletes.
  void RunInBackground(const QString& What, const std::function<void(const dbcs::TReadProgress&)>& Work);
  // Puts a code page in force for the window: the view's faces and the
  // decoding of everything shown, copied and read out follow it.
  void UseCodePage(int Page);
  // Names the page in force in the window's accessible description and the
  // status bar's tooltip.
  void ShowCodePage();
  void KeepOnScreen();
  QSize FrameAllowance() const;
  void BuildMenu();
  void BuildView();
  void BuildStatusBar();
  void PaintBox1Paint();
  void DrawPreedit();
  std::unique_ptr<QTextLayout> PreeditLayout() const;
  // After every key-down and character: Max to the line count + 100, then the page size.
  void KeepScrollRange();
  void SetScrollMax();

  int FLastVPos = 0;
  int FLastHPos = 0;
  bool FOwnMaxChange = false;  // ScrollV.Max is being set by the window itself
  QPoint FCaretPoint{1, 1};
  QString FPreedit;
  QList<QTextLayout::FormatRange> FPreeditFormats;  // the input method's, by segment
  int FPreeditCursor = 0;
  bool FPreeditCursorShown = true;
  std::string FDragPath;  // the file the drag in progress would open
  std::shared_ptr<dbcs::TViewText> FViewText;
  std::unique_ptr<TStatusNotice> FNotice;
  // The selection offered to other programs, told when it changes.
  void OfferSelection();
  std::unique_ptr<dbcs::TPrimarySelection> FPrimary;
  struct TSelectionSeen {
    bool Any = false;
    dbcs::TTextPos From, To;
    bool operator==(const TSelectionSeen&) const = default;
  } FSelectionSeen;
};
