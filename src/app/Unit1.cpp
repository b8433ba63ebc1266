#include "Unit1.h"

#include <QAction>
#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "FindBar.h"
#include "LongWork.h"
#include "platform/CodePageGuess.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/HandlerGuard.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/PrimarySelection.h"
#include "platform/qt/QtClipboard.h"
#include "platform/ScopeExit.h"

using namespace dbcs;

namespace {

// A "file:" URI's path bytes, or empty when it names no file on this machine:
// another host, a relative path, or a zero byte, which would cut the path short.
std::string LocalPathOf(QByteArray uri) {
  if (!uri.startsWith("file:")) return {};
  uri.remove(0, 5);
  if (uri.startsWith("//")) {
    const qsizetype slash = uri.indexOf('/', 2);
    if (slash < 0) return {};
    const QByteArray host = uri.mid(2, slash - 2);
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0) return {};
    uri.remove(0, slash);
  }
  if (!uri.startsWith('/')) return {};
  const QByteArray path = QByteArray::fromPercentEncoding(uri);
  if (path.contains('\0')) return {};
  return path.toStdString();
}

// The bytes of one keystroke or one committed text, a character event each.
// Once one fails (one box), the rest are dropped, and so is a lead byte left
// waiting for its trail byte: the next key must not pair with it.
void TypeBytes(TForm1& form, std::string_view bytes) {
  for (char byte : bytes) {
    bool typed = false;
    RunGuarded([&] {
      form.FormKeyPress(static_cast<std::uint8_t>(byte));
      typed = true;
    });
    if (!typed) {
      if (Editor) Editor->CancelLeadByte();
      return;
    }
  }
}

// The lines' first bytes, as many as the code-page guess reads, each line
// ended by LF.
std::string StartOf(const TStringList& Lines) {
  std::string start, scratch;
  for (int i = 0; i < Lines.Count() && start.size() < kGuessSampleBytes; ++i) {
    // Only the bytes the guess reads: a long line is never copied whole.
    start += Lines.View(i).Head(kGuessSampleBytes - start.size(), scratch);
    start += '\n';
  }
  return start;
}

}  // namespace

std::string FirstDroppedFile(const QMimeData& Data) {
  const QByteArray list = Data.data(QStringLiteral("text/uri-list"));
  for (QByteArray line : list.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    std::string path = LocalPathOf(line);
    if (!path.empty()) return path;
  }
  // Drops that carry only parsed URLs: read back as URIs by the same rules.
  for (const QUrl& url : Data.urls()) {
    std::string path = LocalPathOf(url.toEncoded());
    if (!path.empty()) return path;
  }
  return {};
}

// --- Creation and layout

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Form1"));
  // The installed icon where there is one, else the copy built into the program.
  setWindowIcon(QIcon::fromTheme(QStringLiteral("dbcsedit"), QIcon(QStringLiteral(":/dbcsedit.svg"))));
  setFont(ToQFont(WindowFont()));
  BuildMenu();
  BuildView();
  BuildStatusBar();
  FindBar1 = new TFindBar(*this);
  resize(614, 377 + MainMenu1->sizeHint().height());
  move(234, 209);
  KeepOnScreen();

  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setFocus();

  Editor = new TTextEditor(PaintBox1);

  FViewText = std::make_shared<TViewText>(PaintBox1);
  FViewText->CaretPoint = [this] { return FCaretPoint; };
  FViewText->AfterCommand = [this] {
    KeepScrollRange();
    PaintBox1->update();
  };
  InstallViewAccessible(FViewText);

  FPrimary = std::make_unique<TPrimarySelection>([] {
    return Editor && Editor->FSelecting ? Editor->GetText(Editor->FSelStart, Editor->FSelEnd) : std::string();
  });
  // Another program's text, when a paste reads it, and a large copy's bytes
  // are made in the background with the progress shown; a search waits
  // meanwhile (its result would move the selection a cut then deletes).
  const auto inBackground = [this](QString what) {
    return [this, what](const std::function<void(const TReadProgress&)>& work) { RunInBackground(what, work); };
  };
  QtClipboard::SetPasteRunner(inBackground(QStringLiteral("Pasting")));
  QtClipboard::SetCopyRunner(inBackground(QStringLiteral("Copying")));
  PaintBox1->setAccessibleName(QStringLiteral("Text"));
  StatusPanel0->setAccessibleDescription(QStringLiteral("Caret row and byte column"));
  ShowCodePage();
}

TForm1::~TForm1() {
  QtClipboard::SetPasteRunner({});
  QtClipboard::SetCopyRunner({});
  FPrimary.reset();  // offered no longer
  FViewText.reset();  // the accessible object answers nothing from here on
  delete Editor;
  Editor = nullptr;
}

// The stored place moved, and the size cut, only as far as it takes to keep
// the window on the screen it opens on: a small screen, or a large scale
// factor, would leave most of it outside. A window manager frames the window
// only once it is shown, putting the frame where the window was asked to be
// (so the window lies lower by the title bar), and Qt is not told where the
// window then is; so until the frame is known, room is left for one.
void TForm1::KeepOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  const QRect frame = frameGeometry();  // the window's own size until it has a frame
  const QSize border = frame.size() - size();
  const QSize allowance = border.isNull() ? FrameAllowance() : QSize();
  QRect place(frame.topLeft(), frame.size().boundedTo(room.size() - allowance));
  if (place.right() + allowance.width() > room.right()) place.moveRight(room.right() - allowance.width());
  if (place.bottom() + allowance.height() > room.bottom()) place.moveBottom(room.bottom() - allowance.height());
  if (place.left() < room.left()) place.moveLeft(room.left());
  if (place.top() < room.top()) place.moveTop(room.top());
  if (place == frame) return;
  resize(place.size() - border);
  move(place.topLeft());
}

// What a window manager's frame may add to the window: a title bar and
// borders, as the style draws them, at least two lines of the window's text.
QSize TForm1::FrameAllowance() const {
  const int border = 2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  const int title = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 2 * fontMetrics().height());
  return QSize(border, title + border);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) KeepOnScreen();  // again, now that it has a screen
}

// Every key the window gets goes to the text, so a screen reader is told the
// text has the focus, once Qt has told it the window has.
void TForm1::focusInEvent(QFocusEvent* event) {
  QMainWindow::focusInEvent(event);
  if (!FViewText || !FViewText->Listening()) return;
  QTimer::singleShot(0, this, [this] {
    if (hasFocus() && FViewText) FViewText->TellFocus();
  });
}

void TForm1::BuildMenu() {
  MainMenu1 = menuBar();
  File1 = MainMenu1->addMenu(QStringLiteral("File"));
  Open1 = File1->addAction(QStringLiteral("Open"));
  Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(Open1, &QAction::triggered, this, [this] { RunGuarded([this] { Open1Click(); }); });
  Reopen1 = File1->addAction(QStringLiteral("Reopen"));
  File1->addSeparator();
  Save1 = File1->addAction(QStringLiteral("Save"));
  SaveAs1 = File1->addAction(QStringLiteral("Save As"));
  File1->addSeparator();
  Close1 = File1->addAction(QStringLiteral("Close"));
  File1->addSeparator();
  Exit1 = File1->addAction(QStringLiteral("Exit"));
  for (QAction* item : {Reopen1, Save1, SaveAs1, Close1, Exit1}) item->setEnabled(false);

  OpenDialog1 = std::make_unique<TOpenDialog>(this);
}

void TForm1::BuildView() {
  PanelBack = new QFrame(this);
  PanelBack->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PanelBack->setLineWidth(1);

  PaintBox1 = new QtPaintBox(PanelBack);
  PaintBox1->PaintFont = WindowFont();
  PaintBox1->OnPaint = [this] { RunGuarded([this] { PaintBox1Paint(); }, ErrorReport::AfterEvent); };
  PaintBox1->OnMouseDown = [this](QMouseEvent& e) {
    RunGuarded([&] { PaintBox1MouseDown(e.position().toPoint()); });
  };

  ScrollV = std::make_unique<TScrollBar>(Qt::Vertical, PanelBack);
  ScrollV->Widget()->setFixedWidth(16);
  ScrollV->OnScroll = [this](TScrollCode, int&) { ScrollVScroll(); };
  ScrollV->OnChange = [this] { RunGuarded([this] { ScrollVChange(); }); };

  PanelBottom = new QWidget(PanelBack);
  PanelBottom->setFixedHeight(16);
  ScrollH = std::make_unique<TScrollBar>(Qt::Horizontal, PanelBottom);
  ScrollH->Widget()->setFixedHeight(16);
  ScrollH->OnScroll = [this](TScrollCode, int&) { ScrollHScroll(); };
  Label1 = new QLabel(PanelBottom);
  Label1->setFixedSize(16, 16);
  auto* bottom = new QHBoxLayout(PanelBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  bottom->addWidget(ScrollH->Widget());
  bottom->addWidget(Label1);

  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  top->addWidget(PaintBox1, 1);
  top->addWidget(ScrollV->Widget());
  auto* panel = new QVBoxLayout(PanelBack);
  panel->setContentsMargins(0, 0, 0, 0);  // inside the frame
  panel->setSpacing(0);
  panel->addLayout(top, 1);
  panel->addWidget(PanelBottom);
  setCentralWidget(PanelBack);
}

void TForm1::BuildStatusBar() {
  StatusBar1 = statusBar();
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(19);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setFixedWidth(140);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setMinimumWidth(50);
  StatusBar1->addWidget(StatusPanel0);
  StatusBar1->addWidget(StatusPanel1, 1);
  FNotice = std::make_unique<TStatusNotice>(*StatusBar1);
}

// --- Opening files

void TForm1::Open1Click() {
  OpenDialog1->CodePage = ActiveCodePage().Number;
  if (!OpenDialog1->Execute()) return;
  TScopeExit told([this] { FViewText->Sync(TViewText::TSync::Reanchor); });
  LoadDocument(OpenDialog1->FileName, OpenDialog1->CodePage);
  UpdateScrollPage();
  SetScrollMax();
  PaintBox1->Repaint();
}

void TForm1::WMDropFiles(const std::string& Path) {
  TScopeExit told([this] { FViewText->Sync(TViewText::TSync::Reanchor); });
  LoadDocument(Path, ActiveCodePage().Number);  // a drop has no choice to make: the page in force
  SetScrollMax();
  UpdateScrollPage();
  PaintBox1->Repaint();
}

void TForm1::RunInBackground(const QString& What, const std::function<void(const TReadProgress&)>& Work) {
  const TSearchRunner::THold held = FindBar1->HoldSearch();
  TBackgroundWork(*StatusBar1, What).Run(Work);
}

void TForm1::LoadDocument(const std::string& Path, int Page) {
  TScopeExit repaint([this] { PaintBox1->update(); });
  TLoadedFile file;
  RunInBackground(QStringLiteral("Opening"),
                  [&](const TReadProgress& progress) { TTextEditor::ReadFile(Path, file, progress); });
  UseCodePage(Page == kAutomaticCodePage ? GuessCodePage(StartOf(file.Lines), ConfiguredCodePage()) : Page);
  Editor->TakeFile(file);
  FNotice->Show(LoadNotice(file.Report));
}

void TForm1::UseCodePage(int Page) {
  if (Page != ActiveCodePage().Number) {
    SetCodePage(Page);
    PinWindowFontFamily();
    setFont(ToQFont(WindowFont()));
  }
  ShowCodePage();
}

void TForm1::ShowCodePage() {
  const QString name = QString::fromStdString(CodePageName(ActiveCodePage().Number));
  // Told only when it changes: a screen reader presents the window again on
  // each change event, which would take its focus off the text after every open.
  if (accessibleDescription() != name) setAccessibleDescription(name);
  StatusBar1->setToolTip(name);
}

// The drop's file is found once, when the drag enters; moves only answer.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  FDragPath = FirstDroppedFile(*event->mimeData());
  if (!FDragPath.empty()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!FDragPath.empty()) event->acceptProposedAction();
  else event->ignore();
}

void TForm1::dragLeaveEvent(QDragLeaveEvent*) { FDragPath.clear(); }

void TForm1::dropEvent(QDropEvent* event) {
  std::string path;
  path.swap(FDragPath);
  if (path.empty()) path = FirstDroppedFile(*event->mimeData());  // a drop without an entry first
  if (path.empty()) return;
  // The drop is finished for its source whatever the load does.
  event->acceptProposedAction();
  RunGuarded([&] { WMDropFiles(path); }, ErrorReport::AfterEvent);
}

// --- Scroll bars

void TForm1::UpdateScrollPage() {
  QStyle* style = ScrollV->Widget()->style();
  const int thumb = style->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, ScrollV->Widget());
  const int arrow = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollV->Widget());
  const int available = ScrollV->ClientHeight() - 2 * arrow;
  const long long positions = static_cast<long long>(ScrollV->Max()) - ScrollV->Min() + 1;
  // The page size the two-step rule ends with (a value above Max is ignored),
  // set once so the bar is not redrawn with a value it does not keep.
  int page = ScrollV->PageSize();
  const int fromArea = static_cast<int>(available / positions);
  if (fromArea <= ScrollV->Max()) page = fromArea;
  if (page < thumb && thumb <= ScrollV->Max()) page = thumb;
  ScrollV->SetPageSize(page);
}

void TForm1::SetScrollMax() {
  const int max = static_cast<int>(std::min<long long>(static_cast<long long>(Editor->LineCount()) + 100, INT_MAX));
  // A clamp of Position caused by this change is not a user's move: it does
  // not move the caret, and the next move is measured from the clamped position.
  FOwnMaxChange = true;
  TScopeExit reset([this] { FOwnMaxChange = false; });
  ScrollV->SetMax(max);
}

void TForm1::KeepScrollRange() {
  SetScrollMax();
  UpdateScrollPage();
}

void TForm1::ScrollVScroll() { FLastVPos = ScrollV->Position(); }

void TForm1::ScrollVChange() {
  if (FOwnMaxChange) {
    FLastVPos = ScrollV->Position();
    return;
  }
  TScopeExit told([this] { FViewText->Sync(); });
  Editor->ScrollLines(ScrollV->Position() - FLastVPos);
}

void TForm1::ScrollHScroll() { FLastHPos = ScrollH->Position(); }

// --- Input

// Each command is told to a screen reader once it has run (or failed, which
// changes nothing), before the paint it asks for.
void TForm1::FormKeyDown(std::uint16_t Key, TShiftState Shift) {
  TScopeExit told([this] { FViewText->Sync(); });
  TBusyCursor busy(MayTakeLong(*Editor, static_cast<std::uint8_t>(Key & 0xFF), Shift));
  const unsigned long long pastes = QtClipboard::LastPaste().Serial;
  Editor->ExecuteKey(static_cast<std::uint8_t>(Key & 0xFF), Shift);
  if (QtClipboard::LastPaste().Serial != pastes) FNotice->Show(PasteNotice(QtClipboard::LastPaste().Replaced));
  KeepScrollRange();
}

void TForm1::FormKeyPress(std::uint8_t Key) {
  TScopeExit told([this] { FViewText->Sync(); });
  TBusyCursor busy(LargeSelection(*Editor));
  Editor->KeyPressed(Key);
  KeepScrollRange();
}

void TForm1::FormMouseWheel(int WheelDelta) {
  TScopeExit told([this] { FViewText->Sync(); });
  Editor->ScrollLines(-WheelDelta / 120);
}

void TForm1::PaintBox1MouseDown(QPoint P) {
  TScopeExit told([this] { FViewText->Sync(); });
  Editor->MoveToPoint({P.x(), P.y()});
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  ClearNotice();  // a notice stays until the next key
  // Escape in the text stops a search; the key still goes on to the engine.
  if (event->key() == Qt::Key_Escape) FindBar1->StopSearch();
  const TKeyStroke stroke = TranslateKey(*event);
  RunGuarded([&] { FormKeyDown(stroke.Key, stroke.Shift); });
  // Each typed byte is a character event of its own, even after an error above.
  TypeBytes(*this, stroke.Chars);
}

void TForm1::wheelEvent(QWheelEvent* event) {
  RunGuarded([&] { FormMouseWheel(event->angleDelta().y()); });
  event->accept();
}

void TForm1::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty()) ClearNotice();  // text typed, as by a key
  TypeBytes(*this, FromUnicode(event->commitString()));
  // The segments as the input method formats them (the one being converted
  // stands out), and its cursor.
  FPreedit = event->preeditString();
  FPreeditFormats.clear();
  FPreeditCursor = static_cast<int>(FPreedit.size());
  FPreeditCursorShown = true;
  for (const QInputMethodEvent::Attribute& a : event->attributes()) {
    if (a.type == QInputMethodEvent::TextFormat) {
      // Kept to the text, whatever range the input method names.
      const int start = std::clamp(a.start, 0, static_cast<int>(FPreedit.size()));
      const int end = std::clamp(a.start + std::max(a.length, 0), start, static_cast<int>(FPreedit.size()));
      const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
      if (format.isValid() && end > start) FPreeditFormats.append({start, end - start, format});
    } else if (a.type == QInputMethodEvent::Cursor) {
      FPreeditCursor = std::clamp(a.start, 0, static_cast<int>(FPreedit.size()));
      FPreeditCursorShown = a.length != 0;
    }
  }
  PaintBox1->update();
  event->accept();
}

QVariant TForm1::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImFont: return font();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      // The caret's whole line slot, so a candidate window below it leaves the
      // line free. The caret point counts the view's 1-pixel offset inside the panel.
      // While composing, at the pre-edit's cursor, as text fields answer, so the
      // candidate window follows the segment being converted.
      const std::unique_ptr<QTextLayout> preedit = PreeditLayout();
      const int into = preedit ? qRound(preedit->lineAt(0).cursorToX(FPreeditCursor)) : 0;
      const QPoint at = PanelBack->mapTo(this, FCaretPoint + QPoint(into, 0));
      return QRect(at - QPoint(0, LineMargin), QSize(1, Editor ? Editor->LineHeight() : 1));
    }
    default: return QMainWindow::inputMethodQuery(query);
  }
}

// --- Painting

void TForm1::PaintBox1Paint() {
  int caretX = 0, caretY = 0;
  Editor->Paint(PaintBox1->Canvas(), caretX, caretY);
  FCaretPoint = QPoint(caretX, caretY);
  FViewText->Sync();  // the rows the paint scrolled to
  DrawPreedit();
  if (QGuiApplication::focusObject() == this)
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImFont);
  const QString status = QString::asprintf("Row:%d Col:%d", Editor->FCaretRow + 1, Editor->FCaretCol.Value());
  if (StatusPanel0->text() != status) StatusPanel0->setText(status);
  OfferSelection();
}

// Every change of the selection is painted, so the paint tells it on.
void TForm1::OfferSelection() {
  TSelectionSeen now;
  now.Any = Editor->FSelecting && Editor->FSelStart < Editor->FSelEnd;
  if (now.Any) {
    now.From = Editor->FSelStart;
    now.To = Editor->FSelEnd;
  }
  if (now == FSelectionSeen) return;
  FSelectionSeen = now;
  FPrimary->Changed(now.Any);
}

// The text being composed, drawn over the view at the caret the way a
// composition window would be, in the input method's formats (underlined
// where it gives none) with its cursor; the document does not see it.
void TForm1::DrawPreedit() {
  QPainter* painter = PaintBox1->Canvas().ActivePainter();
  const std::unique_ptr<QTextLayout> layout = painter ? PreeditLayout() : nullptr;
  if (!layout) return;
  const QTextLine line = layout->lineAt(0);
  const QPointF at = FCaretPoint - QPoint(1, 1);
  painter->save();
  painter->fillRect(QRectF(at, QSizeF(line.naturalTextWidth(), line.height())), Qt::white);
  painter->setPen(Qt::black);
  layout->draw(painter, at);
  if (FPreeditCursorShown) layout->drawCursor(painter, at, FPreeditCursor);
  painter->restore();
}

// The pre-edit text laid out in one line in the input method's formats, in
// the view's font; none while nothing is composed.
std::unique_ptr<QTextLayout> TForm1::PreeditLayout() const {
  if (FPreedit.isEmpty()) return nullptr;
  QTextCharFormat plain;
  plain.setForeground(Qt::black);
  plain.setFontUnderline(true);
  QList<QTextLayout::FormatRange> formats{{0, static_cast<int>(FPreedit.size()), plain}};
  for (const QTextLayout::FormatRange& f : FPreeditFormats) {
    QTextCharFormat merged = plain;
    merged.merge(f.format);
    formats.append({f.start, f.length, merged});
  }
  auto layout = std::make_unique<QTextLayout>(FPreedit, PaintBox1->Canvas().CurrentQFont());
  layout->setFormats(formats);
  layout->beginLayout();
  const QTextLine line = layout->createLine();
  layout->endLayout();
  return line.isValid() ? std::move(layout) : nullptr;
}
