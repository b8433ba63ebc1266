// Test doubles for the drawing interfaces: exact, predictable metrics (every
// byte CharW pixels wide, text TextH pixels high) and a pixel buffer that
// records fills, lines and where text was drawn, so paints can be checked.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace dbcs::testing {

struct DrawnText {
  int x, y;            // in the target's pixels
  TRect clip;          // clip rectangle in the target's pixels
  std::string text;
  TColor color;
};

class FakeCanvas : public TCanvas {
 public:
  static constexpr int CharW = 6;
  static constexpr int TextH = 12;

  FakeCanvas(int w = 0, int h = 0) { Resize(w, h); }
  // Keeps its old size when the new pixels cannot be had.
  void Resize(int w, int h) {
    pixels.assign(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), 0x123456);
    width = w;
    height = h;
  }
  TFont& Font() override { return font; }
  void SetBrushColor(TColor c) override { brush = c; }
  void SetPenColor(TColor c) override { pen = c; }
  int TextWidth(std::string_view t) override {
    ++measured;
    measuredBytes += t.size();
    long long shown = static_cast<long long>(t.size());
    for (char c : zeroWidth) shown -= std::count(t.begin(), t.end(), c);
    return static_cast<int>(shown) * CharW;
  }
  int TextHeight(std::string_view) override { return TextH; }
  void FillRect(const TRect& r) override { Fill(r, brush); }
  void TextRect(const TRect& r, int x, int y, std::string_view t) override {
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    Fill(r, brush);
    texts.push_back({x, y, r, std::string(t), font.Color});
    drawnBytes += t.size();
  }
  void MoveTo(int x, int y) override { px = x; py = y; }
  void LineTo(int x, int y) override {
    // Horizontal or vertical lines only, end point excluded.
    int dx = (x > px) - (x < px), dy = (y > py) - (y < py);
    while (px != x || py != y) {
      Set(px, py, pen);
      px += dx;
      py += dy;
    }
  }
  void Draw(int x, int y, TBitmap& b) override;

  TColor At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  void Set(int x, int y, TColor c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = c;
  }
  void Fill(const TRect& r, TColor c) {
    for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, height); ++y)
      for (int x = std::max(r.Left, 0); x < std::min(r.Right, width); ++x) Set(x, y, c);
  }

  int width = 0, height = 0;
  std::vector<TColor> pixels;
  std::vector<DrawnText> texts;
  TFont font{"Fake", -12, 128, 0};
  TColor brush = clWhite, pen = clBlack;
  int px = 0, py = 0;
  long long measured = 0, measuredBytes = 0, drawnBytes = 0;
  std::string zeroWidth;  // bytes drawn with no width, as a soft hyphen is
};

class FakeBitmap : public TBitmap {
 public:
  int Width() const override { return canvas.width; }
  int Height() const override { return canvas.height; }
  void SetWidth(int w) override { canvas.Resize(w, canvas.height); }
  void SetHeight(int h) override { canvas.Resize(canvas.width, h); }
  TCanvas& Canvas() override { return canvas; }
  FakeCanvas canvas;
};

inline void FakeCanvas::Draw(int x, int y, TBitmap& b) {
  auto& src = static_cast<FakeBitmap&>(b).canvas;
  for (int yy = 0; yy < src.height; ++yy)
    for (int xx = 0; xx < src.width; ++xx) Set(x + xx, y + yy, src.At(xx, yy));
  std::vector<DrawnText> drawn;
  drawn.swap(src.texts);  // the bitmap's texts are spent even when this fails
  for (const DrawnText& t : drawn)
    texts.push_back({t.x + x, t.y + y, {t.clip.Left + x, t.clip.Top + y, t.clip.Right + x, t.clip.Bottom + y}, t.text, t.color});
}

class FakePaintBox : public TPaintBox {
 public:
  FakePaintBox(int w = 596, int h = 340) : w_(w), h_(h), canvas(w, h) {}
  int ClientWidth() const override { return w_; }
  int ClientHeight() const override { return h_; }
  void Invalidate() override {
    ++invalidations;
    if (allocates) requests.push_back(invalidations);  // as a real view queues a repaint
  }
  std::unique_ptr<TBitmap> CreateBitmap() override { return std::make_unique<FakeBitmap>(); }
  void Resize(int w, int h) {
    w_ = w;
    h_ = h;
    canvas.Resize(w, h);
  }

  int w_, h_;
  FakeCanvas canvas;
  int invalidations = 0;
  bool allocates = false;
  std::vector<int> requests;
};

}  // namespace dbcs::testing
