// Drawing interfaces the view paints through: font, canvas, line bitmap and the
// paint box. Text is always given as code-page bytes; implementations decode it
// with the active code page's double-byte split.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbcs {

// $00BBGGRR, or $80000000 | n for system colour n (looked up when drawing).
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clHighlight = 0x8000000D;
constexpr TColor clHighlightText = 0x8000000E;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clBtnFace = 0x8000000F;

struct TPoint {
  int X = 0, Y = 0;
};

// Left and top inside, right and bottom outside.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TFont {
  std::string Name;   // UTF-8 family name
  int Height = -12;   // negative: character height in pixels
  int Charset = 0;
  TColor Color = clWindowText;
  bool operator==(const TFont&) const = default;
};

class TBitmap;

class TCanvas {
 public:
  virtual ~TCanvas() = default;
  virtual TFont& Font() = 0;  // the canvas's own font; assign to copy another's
  virtual void SetBrushColor(TColor c) = 0;
  virtual void SetPenColor(TColor c) = 0;
  virtual int TextWidth(std::string_view text) = 0;   // 0 for the empty text
  virtual int TextHeight(std::string_view text) = 0;
  virtual void FillRect(const TRect& r) = 0;
  // Fills r with the brush, draws text with its first cell's corner at (x, y),
  // clipped to r. An empty r draws nothing.
  virtual void TextRect(const TRect& r, int x, int y, std::string_view text) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // One-pixel horizontal or vertical line in the pen colour, the end point
  // excluded; the view draws no other kind.
  virtual void LineTo(int x, int y) = 0;
  virtual void Draw(int x, int y, TBitmap& bitmap) = 0;
};

// An off-screen image; grows only when asked.
class TBitmap {
 public:
  virtual ~TBitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int w) = 0;
  virtual void SetHeight(int h) = 0;
  virtual TCanvas& Canvas() = 0;
};

// The view's surface: the engine measures and invalidates it; it belongs to the window.
class TPaintBox {
 public:
  virtual ~TPaintBox() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual void Invalidate() = 0;
  // A new, empty (0 x 0) bitmap compatible with this surface.
  virtual std::unique_ptr<TBitmap> CreateBitmap() = 0;
};

}  // namespace dbcs
