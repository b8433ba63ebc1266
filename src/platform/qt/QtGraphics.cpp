#include "platform/qt/QtGraphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/CodePage.h"
#include "platform/ScopeExit.h"

#include "platform/qt/CodePageText.h"

namespace dbcs {

namespace {
constexpr int kShiftJisCharset = 128;
const char* const kWindowFamily = "ＭＳ ゴシック";
}  // namespace

TFont WindowFont() { return TFont{kWindowFamily, -12, kShiftJisCharset, clWindowText}; }

namespace {

// Fixed-pitch faces per page, in order of preference: for a double-byte page
// each with single-byte glyphs exactly half as wide as double-byte ones; for
// the single-byte pages faces whose Latin, Greek, Cyrillic, Arabic and Thai
// are all half-width (the view still puts each byte in a cell of its own). A
// page's list is also its glyph fallback, so no glyph comes from a face the
// locale chose.
QStringList CandidateFamilies(int codePage) {
  if (!CodePageInfoFor(codePage).DoubleByte) return {"DejaVu Sans Mono", "Tlwg Mono", "DejaVu Sans"};
  switch (codePage) {
    case 949: return {"NanumGothicCoding", "Noto Sans Mono CJK KR"};  // Hangul full width, then Hanja
    case 936: return {"Noto Sans Mono CJK SC"};
    case 950: return {"Noto Sans Mono CJK TC"};
    default: return {"IPAGothic", "VL Gothic", "Noto Sans Mono CJK JP", "TakaoGothic"};
  }
}

// CandidateFamilies, then the system's fixed-pitch face for when none is
// installed. The list is not narrowed to the installed families: the font
// database knows a face by its name in the locale's language (IPAGothic is
// "IPAゴシック" in Japanese), and the matcher finds it by either name.
const QStringList& WindowFamilies(int codePage) {
  static std::map<int, QStringList> pinned;
  auto [slot, added] = pinned.try_emplace(codePage);
  if (added) {
    slot->second = CandidateFamilies(codePage);
    slot->second.append(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  }
  return slot->second;
}

}  // namespace

QString PinWindowFontFamily() {
  const QStringList& families = WindowFamilies(ActiveCodePage().Number);
  const QString requested = QString::fromUtf8(kWindowFamily);
  QFont::removeSubstitutions(requested);
  QFont::insertSubstitutions(requested, families);
  return QFontInfo(ToQFont(WindowFont())).family();
}

QFont ToQFont(const TFont& Font) {
  QFont f;
  if (Font.Name == kWindowFamily)
    f.setFamilies(WindowFamilies(ActiveCodePage().Number));  // the same faces in every locale
  else if (!Font.Name.empty())
    f.setFamily(QString::fromStdString(Font.Name));
  f.setPixelSize(std::max(1, std::abs(Font.Height)));
  return f;
}

QColor ToQColor(TColor Color) {
  if (Color & 0x80000000u) {
    const QPalette palette = QApplication::palette();
    switch (Color & 0xFF) {
      case 5: return palette.color(QPalette::Base);                // window background
      case 8: return palette.color(QPalette::WindowText);          // window text
      case 13: return palette.color(QPalette::Highlight);          // highlight
      case 14: return palette.color(QPalette::HighlightedText);    // highlighted text
      case 15: return palette.color(QPalette::Button);             // button face
      default: return palette.color(QPalette::WindowText);
    }
  }
  return QColor(static_cast<int>(Color & 0xFF), static_cast<int>(Color >> 8 & 0xFF),
                static_cast<int>(Color >> 16 & 0xFF));
}

// --- QtCanvas

const QFont& QtCanvas::CurrentQFont() {
  TFont shape = font_;
  shape.Color = 0;  // colour is drawn, not measured
  const int page = ActiveCodePage().Number;
  if (!madeFrom_ || *madeFrom_ != shape || madeFor_ != page) {
    qfont_ = ToQFont(shape);
    metrics_.emplace(qfont_);
    madeFrom_ = shape;
    madeFor_ = page;
  }
  return qfont_;
}

const QFontMetrics& QtCanvas::Metrics() {
  CurrentQFont();
  return *metrics_;
}

int QtCanvas::TextWidth(std::string_view text) {
  if (text.empty()) return 0;
  if (!ActiveCodePage().DoubleByte) return static_cast<int>(text.size()) * HalfCell();
  return Metrics().horizontalAdvance(DisplayText(text));
}

int QtCanvas::HalfCell() {
  CurrentQFont();
  return std::max(1, metrics_->horizontalAdvance(QLatin1Char('0')));
}

int QtCanvas::TextHeight(std::string_view) { return Metrics().height(); }

void QtCanvas::WithPainter(const std::function<void(QPainter&)>& draw) {
  if (active_) {
    active_->save();
    draw(*active_);
    active_->restore();
    return;
  }
  QPaintDevice* device = TransientDevice();
  if (!device) return;
  QPainter painter(device);
  draw(painter);
}

void QtCanvas::FillRect(const TRect& r) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const QColor color = ToQColor(brush_);
  WithPainter([&](QPainter& p) { p.fillRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)), color); });
}

void QtCanvas::TextRect(const TRect& r, int x, int y, std::string_view text) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const QRect clip(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
  const QColor back = ToQColor(brush_);
  const QColor fore = ToQColor(font_.Color);
  const QString shown = DisplayText(text);
  const QFont& font = CurrentQFont();
  const int ascent = Metrics().ascent();
  const bool singleByte = !ActiveCodePage().DoubleByte;
  const int half = singleByte ? HalfCell() : 0;
  WithPainter([&](QPainter& p) {
    p.fillRect(clip, back);
    if (shown.isEmpty()) return;
    p.setClipRect(clip);
    p.setFont(font);
    p.setPen(fore);
    if (!singleByte) {
      p.drawText(QPoint(x, y + ascent), shown);
      return;
    }
    // One cell per byte, whatever width a glyph of a fallback face has.
    const int right = clip.right();
    for (qsizetype i = 0; i < shown.size() && x + i * half <= right; ++i)
      p.drawText(QPoint(x + static_cast<int>(i) * half, y + ascent), QString(shown[i]));
  });
}

void QtCanvas::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

void QtCanvas::LineTo(int x, int y) {
  const int x0 = penX_, y0 = penY_;
  penX_ = x;
  penY_ = y;
  if (x0 == x && y0 == y) return;
  const QColor color = ToQColor(pen_);
  WithPainter([&](QPainter& p) {
    if (y0 == y) {  // horizontal: from x0 up to, not including, x
      const int from = x > x0 ? x0 : x + 1, to = x > x0 ? x - 1 : x0;
      p.fillRect(QRect(QPoint(from, y), QPoint(to, y)), color);
    } else if (x0 == x) {
      const int from = y > y0 ? y0 : y + 1, to = y > y0 ? y - 1 : y0;
      p.fillRect(QRect(QPoint(x, from), QPoint(x, to)), color);
    }
  });
}

void QtCanvas::Draw(int x, int y, TBitmap& bitmap) {
  const QImage& image = static_cast<QtBitmap&>(bitmap).Image();
  if (image.isNull()) return;
  WithPainter([&](QPainter& p) { p.drawImage(x, y, image); });
}

// --- QtBitmap

void QtBitmap::Resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  MakeImage();
}

void QtBitmap::MakeImage() {
  if (width_ == 0 || height_ == 0) {
    image_ = QImage();
    return;
  }
  const qreal ratio = std::max<qreal>(ratio_(), 1.0);
  image_ = QImage(static_cast<int>(std::ceil(width_ * ratio)), static_cast<int>(std::ceil(height_ * ratio)),
                  QImage::Format_RGB32);
  image_.setDevicePixelRatio(ratio);
  image_.fill(Qt::white);
}

TCanvas& QtBitmap::Canvas() {
  // The window went to a screen of another ratio.
  if (!image_.isNull() && image_.devicePixelRatio() != std::max<qreal>(ratio_(), 1.0)) MakeImage();
  return canvas_;
}

// --- QtPaintBox

QtPaintBox::QtPaintBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void QtPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  canvas_.Font() = PaintFont;
  canvas_.SetBrushColor(clBtnFace);
  canvas_.SetActivePainter(&painter);
  TScopeExit release([this] { canvas_.SetActivePainter(nullptr); });
  if (OnPaint) OnPaint();
}

void QtPaintBox::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(*event);
}

void QtPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(*event);
}

}  // namespace dbcs
