// Drawing: contexts, pens, brushes, fonts, bitmaps and the drawing
// operations with the classic edge rules (right and bottom edges of
// rectangles and ellipses are exclusive; a line does not draw its end point).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat {

enum class Stock {
  WhiteBrush,
  LightGrayBrush,  // (192, 192, 192)
  GrayBrush,       // (128, 128, 128)
  DarkGrayBrush,   // (64, 64, 64)
  BlackBrush,
  NullBrush,       // fills nothing
  WhitePen,
  BlackPen,
  NullPen,         // draws no outline
  SystemFont,
};
// Stock objects are never deleted; delete_Object ignores them.
Handle stock_Object(Stock which);

enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, Null = 5 };
Handle create_Pen(PenStyle style, int width, Color color);
Handle create_SolidBrush(Color color);
// height in pixels, weight 400 normal / 700 bold, face name as asked (the
// nearest installed face is used).
Handle create_Font(int height, int weight, std::string_view face);
bool delete_Object(Handle object);

// ---- contexts ----------------------------------------------------------

// Selecting returns the object of the same kind selected before (pens,
// brushes, fonts, and bitmaps in memory contexts).
Handle select_Object(Dc dc, Handle object);
enum class BkMode { Transparent = 1, Opaque = 2 };
Color set_TextColor(Dc dc, Color c);  // returns the old colour
Color set_BkColor(Dc dc, Color c);
BkMode set_BkMode(Dc dc, BkMode mode);
// Offsets every drawing coordinate of the context (the viewport origin).
Point set_Origin(Dc dc, Point origin);

// A memory context; select a bitmap into it to draw on the bitmap.
// compatible may be 0.
Dc create_MemoryDc(Dc compatible);
bool delete_Dc(Dc dc);

// ---- drawing -----------------------------------------------------------

Point move_To(Dc dc, int x, int y);  // returns the old position
void line_To(Dc dc, int x, int y);
// Outline with the pen, interior with the brush; covers left..right-1 and
// top..bottom-1.
void rectangle(Dc dc, int left, int top, int right, int bottom);
void ellipse(Dc dc, int left, int top, int right, int bottom);
void fill_Rect(Dc dc, const Rect& r, Handle brush);
void frame_Rect(Dc dc, const Rect& r, Handle brush);
void set_Pixel(Dc dc, int x, int y, Color c);
Color get_Pixel(Dc dc, int x, int y);
// Draws text with its top-left corner at (x, y) in the selected font and
// text colour; with BkMode::Opaque the text cell is filled with the
// background colour first.
void text_Out(Dc dc, int x, int y, std::string_view text);
Size text_Extent(Dc dc, std::string_view text);
int line_Height(Dc dc);  // of the selected font

// ---- bitmaps -----------------------------------------------------------

// A bitmap of 15-bit pixels (red in bits 14..10, green 9..5, blue 4..0,
// stored low byte first), cleared to black.
Handle create_CompatibleBitmap(Dc compatible, int w, int h);
// A compiled-in picture by name, compared without regard to case; 0 when
// there is none.
Handle load_Bitmap(std::string_view name);
// A picture file (PNG and the other formats Qt reads); 0 when unreadable.
Handle load_BitmapFile(const std::string& path);
Size bitmap_Size(Handle bitmap);
// Raw bytes of a 15-bit bitmap: height rows of (width x 2) bytes each, top
// row first. Copies at most out.size() bytes and returns how many.
std::size_t get_BitmapBits(Handle bitmap, std::span<std::uint8_t> out);
bool set_BitmapBits(Handle bitmap, std::span<const std::uint8_t> in);

// Copies a w x h block from (sx, sy) of src to (x, y) of dst, pixel for
// pixel.
bool bit_Blt(Dc dst, int x, int y, int w, int h, Dc src, int sx, int sy);

}  // namespace plat
