// Plot worlds: grey pictures drawn into the module's picture widget, then
// the picture's row and column through the picked point as the module's
// X-axis and Y-axis outputs.
#include "media/plot_worlds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/module_store.h"
#include "core/module_view.h"
#include "engine/bulk_store.h"
#include "engine/operators_common.h"
#include "engine/random.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace tes {

namespace {

using plat::Color;
using plat::Dc;
using plat::Handle;

constexpr int kSide = 128;

// Counts and iterations beyond a control's range (only from a hand-edited
// file) are read as the control shows them, at its maximum.
constexpr int kMaxCones = 100;
constexpr int kMaxPoints = 1000;
constexpr int kMaxRamps = 100;
constexpr int kMaxIterations = 100;

constexpr Color grey(long g) {
  const int v = static_cast<int>(g & 255);
  return plat::rgb(v, v, v);
}

int count_Of(int value, int maximum) { return std::clamp(value, 0, maximum); }
int trunc_Rand(float lo, float hi) { return static_cast<int>(frand(lo, hi)); }

// The picture a behaviour draws on, selected into a memory context: the
// bitmap of the module's picture widget, made as the widget makes it when
// it has none yet. A module without a picture widget (a record with no
// windows) draws on a bitmap of its own so that its axes still come out.
class Canvas {
 public:
  explicit Canvas(int slot) {
    const ModulePicture picture = module_Picture(slot);
    widget_ = picture.window;
    bitmap_ = picture.bitmap;
    if (bitmap_ == 0) {
      bitmap_ = plat::create_CompatibleBitmap(0, kSide, kSide);
      owned_ = true;
    }
    if (bitmap_ == 0) return;
    dc_ = plat::create_MemoryDc(0);
    oldBitmap_ = plat::select_Object(dc_, bitmap_);
  }

  ~Canvas() {
    if (dc_ != 0) {
      if (oldBitmap_ != 0) plat::select_Object(dc_, oldBitmap_);
      plat::delete_Dc(dc_);
    }
    if (owned_ && bitmap_ != 0) plat::delete_Object(bitmap_);
    // The widget shows the new picture at its next paint.
    if (widget_ != 0 && !owned_) plat::invalidate_Rect(widget_, nullptr, false);
  }

  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Dc dc() const { return dc_; }
  Handle bitmap() const { return bitmap_; }

 private:
  plat::Hwnd widget_ = 0;
  Handle bitmap_ = 0;
  bool owned_ = false;
  Dc dc_ = 0;
  Handle oldBitmap_ = 0;
};

enum class Shape { Rectangle, Ellipse };

// Solid 1-pixel pens and solid brushes of the greys one picture uses, each
// made on first use and deleted with the picture. Making them once per grey
// rather than once per shape draws the same picture: a world draws
// thousands of shapes in at most 256 greys, and deleting drawing objects
// costs time.
class GreyTools {
 public:
  GreyTools() = default;
  ~GreyTools() {
    for (const Handle h : pens_) plat::delete_Object(h);
    for (const Handle h : brushes_) plat::delete_Object(h);
  }
  GreyTools(const GreyTools&) = delete;
  GreyTools& operator=(const GreyTools&) = delete;

  Handle pen(long g) {
    Handle& h = pens_[g & 255];
    if (h == 0) h = plat::create_Pen(plat::PenStyle::Solid, 1, grey(g));
    return h;
  }
  Handle brush(long g) {
    Handle& h = brushes_[g & 255];
    if (h == 0) h = plat::create_SolidBrush(grey(g));
    return h;
  }

 private:
  std::array<Handle, 256> pens_{};
  std::array<Handle, 256> brushes_{};
};

void draw_Shape(Dc dc, Shape shape, int l, int t, int r, int b, Handle pen, Handle brush) {
  const Handle oldPen = plat::select_Object(dc, pen);
  const Handle oldBrush = plat::select_Object(dc, brush);
  if (shape == Shape::Ellipse) {
    plat::ellipse(dc, l, t, r, b);
  } else {
    plat::rectangle(dc, l, t, r, b);
  }
  plat::select_Object(dc, oldBrush);
  plat::select_Object(dc, oldPen);
}

void clear_Picture(Dc dc, bool white) {
  const Handle oldPen = plat::select_Object(dc, plat::stock_Object(plat::Stock::BlackPen));
  const Handle oldBrush =
      plat::select_Object(dc, plat::stock_Object(white ? plat::Stock::WhiteBrush : plat::Stock::BlackBrush));
  plat::rectangle(dc, 0, 0, kSide, kSide);
  plat::select_Object(dc, oldBrush);
  plat::select_Object(dc, oldPen);
}

// The sample of a pixel is the second of its two raw bytes, doubled: for a
// grey g of 15-bit pixels (g AND 0xF8) + 2 x (g / 64).
class PictureBits {
 public:
  explicit PictureBits(Handle bitmap) : size_(plat::bitmap_Size(bitmap)) {
    bits_.resize(static_cast<std::size_t>(std::max(size_.w, 0)) * std::max(size_.h, 0) * 2);
    bits_.resize(plat::get_BitmapBits(bitmap, bits_));
  }

  // Pixels the bitmap does not have sample as 0.
  std::uint8_t sample(int c, int r) const {
    if (c < 0 || r < 0 || c >= size_.w || r >= size_.h) return 0;
    const std::size_t at = (static_cast<std::size_t>(r) * size_.w + c) * 2 + 1;
    return at < bits_.size() ? static_cast<std::uint8_t>(bits_[at] * 2) : 0;
  }

 private:
  plat::Size size_;
  std::vector<std::uint8_t> bits_;
};

// Writes the samples along one line of the picture into an output, two
// equal bytes per pixel shown within the widget's first 128 columns (or
// rows); `origin` is the offset at which the widget shows the picture.
template <typename SampleAt>
void write_Axis(FireLocals& f, int port, int origin, SampleAt sample) {
  const int out = out_Bulk(f, port);
  const auto block = ops::block_Of(out);
  std::size_t n = 0;
  for (int i = 0; i < kSide; ++i) {
    if (i + origin < 0 || i + origin > kSide - 1) continue;
    const std::uint8_t s = sample(i);
    for (int twice = 0; twice < 2 && n < block.size(); ++twice) block[n++] = s;
  }
  ops::record_Size(f, out, static_cast<int>(n));
}

// Outside the picture a picked point gives no data: that output stays as
// gathering left it, empty.
void sample_Axes(FireLocals& f, Handle bitmap) {
  f.sizesRecorded = true;
  if (bitmap == 0) return;
  const PictureBits bits(bitmap);
  const int originX = f.w[0];
  const int originY = f.w[1];
  const int px = f.w[2] - originX;
  const int py = f.w[3] - originY;
  if (py >= 0 && py < kSide) write_Axis(f, 0, originX, [&](int c) { return bits.sample(c, py); });
  if (px >= 0 && px < kSide) write_Axis(f, 1, originY, [&](int r) { return bits.sample(px, r); });
}

void draw_Cones(Dc dc, int cones) {
  GreyTools tools;
  for (int k = 0; k < cones; ++k) {
    const int x = trunc_Rand(2, 126);
    const int y = trunc_Rand(2, 126);
    const int top = trunc_Rand(0, 255);
    const int n = trunc_Rand(2, 64);
    const float step = static_cast<float>(top) / static_cast<float>(n);
    for (int r = n; r >= 0; --r) {
      const long g = static_cast<long>(top - r * static_cast<double>(step));
      draw_Shape(dc, Shape::Ellipse, x - r, y - r, x + r, y + r, tools.pen(g), tools.brush(g));
    }
  }
}

void draw_Rain(Dc dc, int points, int dot) {
  GreyTools tools;
  for (int k = 0; k < points; ++k) {
    const int left = trunc_Rand(0, 126);
    const int top = trunc_Rand(0, 126);
    draw_Shape(dc, Shape::Rectangle, left, top, left + 2, top + 2, tools.pen(dot), tools.brush(255));
  }
}

void draw_Ramps(Dc dc, int ramps) {
  GreyTools tools;
  for (int k = 0; k < ramps; ++k) {
    const int left = trunc_Rand(0, 127);
    const int right = left + trunc_Rand(5, static_cast<float>(std::min(kSide - left, 60)));
    const int top = trunc_Rand(0, 127);
    const int bottom = top + trunc_Rand(5, static_cast<float>(std::min(kSide - top, 60)));
    const int g1 = trunc_Rand(0, 255);
    const int g2 = trunc_Rand(0, 255);
    const int direction = trunc_Rand(0, 2);
    // right > left and bottom > top always: frand(5, limit) is at least 1.
    if (direction != 0) {
      const float slope = static_cast<float>(g2 - g1) / static_cast<float>(right - left);
      for (int c = left; c < right; ++c) {
        const long g = static_cast<long>((c - left) * static_cast<double>(slope));
        draw_Shape(dc, Shape::Rectangle, c, top, c + 1, bottom, tools.pen(g), tools.brush(g));
      }
    } else {
      const float slope = static_cast<float>(g2 - g1) / static_cast<float>(bottom - top);
      for (int r = top; r < bottom; ++r) {
        const long g = static_cast<long>((r - top) * static_cast<double>(slope));
        draw_Shape(dc, Shape::Rectangle, left, r, right, r + 1, tools.pen(g), tools.brush(g));
      }
    }
  }
}

void draw_Fractal(Dc dc, bool cubic, int iterations, int xOff, int yOff, int zoom) {
  const float x0 = static_cast<float>(xOff / 1000.0);
  const float y0 = static_cast<float>(yOff / 1000.0);
  const float span = static_cast<float>(2.0 / zoom);
  const float step = static_cast<float>(span / 128.0);
  for (int v = 0; v < kSide; ++v) {
    const double y = y0 + v * static_cast<double>(step);
    for (int u = 0; u < kSide; ++u) {
      const double x = x0 + u * static_cast<double>(step);
      double zx = 0.0;
      double zy = 0.0;
      double m = 0.0;
      for (int k = 0; m < 2.0 && k < iterations; ++k) {
        if (cubic) {
          zx = zx * zx + x - zy * zy;
          zy = 2.0 * zx * zy + y;
        } else {
          const double t = zx * zx - zy * zy;
          zy = 2.0 * zx * zy + y;
          zx = t + x;
        }
        m = std::sqrt(zx * zx + zy * zy);
      }
      plat::set_Pixel(dc, u, v, grey(static_cast<long>(76.5 * m)));
    }
  }
}

}  // namespace

void fire_ConeWorld(FireLocals& f) {
  const Canvas canvas(f.slot);
  if (canvas.dc() != 0) {
    clear_Picture(canvas.dc(), false);
    seed_Random(static_cast<std::uint16_t>(f.w[5] + 18432));
    draw_Cones(canvas.dc(), count_Of(f.w[4], kMaxCones));
  }
  sample_Axes(f, canvas.bitmap());
}

void fire_RainWorld(FireLocals& f) {
  const Canvas canvas(f.slot);
  if (canvas.dc() != 0) {
    clear_Picture(canvas.dc(), false);
    seed_Random(static_cast<std::uint16_t>(f.w[6] + 19744));
    const bool randomGrey = ops::choice_Index(f.w[5], 2) == 0;
    draw_Rain(canvas.dc(), count_Of(f.w[4], kMaxPoints), randomGrey ? 87 : 255);
  }
  sample_Axes(f, canvas.bitmap());
}

void fire_RampWorld(FireLocals& f) {
  const Canvas canvas(f.slot);
  if (canvas.dc() != 0) {
    clear_Picture(canvas.dc(), false);
    seed_Random(static_cast<std::uint16_t>(f.w[5] + 19744));
    draw_Ramps(canvas.dc(), count_Of(f.w[4], kMaxRamps));
  }
  sample_Axes(f, canvas.bitmap());
}

// Draws without the random generator. A zoom below 1 (hand-edited) would
// divide by zero and is read as 1.
void fire_Fractals(FireLocals& f) {
  const Canvas canvas(f.slot);
  if (canvas.dc() != 0) {
    clear_Picture(canvas.dc(), true);
    draw_Fractal(canvas.dc(), ops::choice_Index(f.w[4], 2) == 1, count_Of(f.w[5], kMaxIterations), f.w[6], f.w[7],
                 std::max<int>(f.w[8], 1));
  }
  sample_Axes(f, canvas.bitmap());
}

}  // namespace tes
