// The drawing interfaces on Qt: a canvas on any QPaintDevice, the line bitmap
// on a QImage and the paint box as a widget. Text arrives as code-page bytes
// and is decoded (CodePageText.h) before it is measured or drawn.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/Graphics.h"

class QPainter;

namespace dbcs {

// The window's font: "ＭＳ ゴシック", 12 pixels high, Shift-JIS character set.
TFont WindowFont();
// The window font's faces for the code page in force: a gothic face of the
// page's script (Japanese for 932, Korean for 949, Chinese for 936 and 950)
// whose single-byte glyphs are exactly half as wide as double-byte ones, and
// a monospace face of Latin, Greek, Cyrillic, Arabic and Thai for the
// single-byte pages; the same in every locale; without one, the system's
// fixed-pitch face. Makes the window font's name resolve to them too, and
// returns the first. Called again when the page changes.
QString PinWindowFontFamily();
QFont ToQFont(const TFont& Font);
// A TColor as drawn now: system colours from the application palette.
QColor ToQColor(TColor Color);

// A canvas drawing on a paint device through the painter that is active on it,
// or through a short-lived one when the device allows that.
class QtCanvas : public TCanvas {
 public:
  TFont& Font() override { return font_; }
  void SetBrushColor(TColor c) override { brush_ = c; }
  void SetPenColor(TColor c) override { pen_ = c; }
  // In a single-byte page every byte is one half cell wide, and is drawn in
  // its cell, so widths are the bytes' count whatever the glyphs' widths.
  int TextWidth(std::string_view text) override;
  int TextHeight(std::string_view text) override;
  void FillRect(const TRect& r) override;
  void TextRect(const TRect& r, int x, int y, std::string_view text) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Draw(int x, int y, TBitmap& bitmap) override;

  // While set, every drawing goes through this painter (e.g. a paint event's).
  void SetActivePainter(QPainter* painter) { active_ = painter; }
  QPainter* ActivePainter() const { return active_; }
  const QFont& CurrentQFont();
  // The width of one single-byte character's cell in the current font.
  int HalfCell();

 protected:
  // The device to paint on without an active painter; null when not allowed.
  virtual QPaintDevice* TransientDevice() = 0;

 private:
  void WithPainter(const std::function<void(QPainter&)>& draw);
  const QFontMetrics& Metrics();

  TFont font_;
  TColor brush_ = clWhite;
  TColor pen_ = clBlack;
  int penX_ = 0, penY_ = 0;
  QPainter* active_ = nullptr;
  // The Qt font and metrics made from font_ (colour aside) when it last changed.
  std::optional<TFont> madeFrom_;
  int madeFor_ = 0;  // the code page the faces were chosen for
  QFont qfont_;
  std::optional<QFontMetrics> metrics_;
};

// The line image: an RGB QImage that grows only when asked. Its size is in
// the view's pixels; it holds ratio() device pixels for each, so that text
// drawn into it is as sharp as the screen it goes to.
class QtBitmap : public TBitmap {
 public:
  // ratio: the device pixel ratio to draw at, asked again before each use.
  explicit QtBitmap(std::function<qreal()> ratio = [] { return 1.0; }) : ratio_(std::move(ratio)) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override { Resize(w, height_); }
  void SetHeight(int h) override { Resize(width_, h); }
  TCanvas& Canvas() override;
  const QImage& Image() const { return image_; }

 private:
  class ImageCanvas : public QtCanvas {
   public:
    explicit ImageCanvas(QImage& image) : image_(image) {}

   protected:
    QPaintDevice* TransientDevice() override { return image_.isNull() ? nullptr : &image_; }

   private:
    QImage& image_;
  };
  void Resize(int w, int h);
  void MakeImage();

  std::function<qreal()> ratio_;
  int width_ = 0, height_ = 0;  // kept apart: an image with no area forgets its size
  QImage image_;
  ImageCanvas canvas_{image_};
};

// The text view's surface. Opaque: its paint handler covers every pixel, so
// nothing erases it first. Painting, mouse presses and double-clicks go to the
// handlers the window sets.
class QtPaintBox : public QWidget, public TPaintBox {
 public:
  explicit QtPaintBox(QWidget* parent = nullptr);
  int ClientWidth() const override { return width(); }
  int ClientHeight() const override { return height(); }
  void Invalidate() override { update(); }
  // A line image at this widget's device pixel ratio, whatever screen it is on.
  std::unique_ptr<TBitmap> CreateBitmap() override {
    return std::make_unique<QtBitmap>([this] { return devicePixelRatioF(); });
  }
  // Paints at once, before returning.
  void Repaint() { repaint(); }
  QtCanvas& Canvas() { return canvas_; }

  // Given to the canvas before every paint, as its parent's font.
  TFont PaintFont = WindowFont();
  std::function<void()> OnPaint;
  std::function<void(QMouseEvent&)> OnMouseDown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class WidgetCanvas : public QtCanvas {
   protected:
    QPaintDevice* TransientDevice() override { return nullptr; }  // widgets paint only in paint events
  };
  WidgetCanvas canvas_;
};

}  // namespace dbcs
