// Pictures drawn in memory and written as PNG files, for outputs that are
// images rather than windows. Coordinates are pixels from the top left;
// lines and curves are smoothed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace plat {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct PointF {
  double x = 0.0, y = 0.0;
};

class PictureFile {
 public:
  // A picture of that size filled with the background; sizes are kept
  // within 1..16384.
  PictureFile(int width, int height, Rgba background);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  int width() const;
  int height() const;
  void fill_Rect(double x, double y, double w, double h, Rgba color);
  void line(double x0, double y0, double x1, double y1, Rgba color, double width = 1.0);
  void polyline(std::span<const PointF> points, Rgba color, double width = 1.0);
  // Text with its top left corner at (x, y), in the sans-serif face at that
  // pixel height.
  void text(double x, double y, std::string_view text, Rgba color, int pixelHeight, bool bold = false);
  // How wide the text would be.
  int text_Width(std::string_view text, int pixelHeight, bool bold = false) const;
  // Writes the picture as a PNG file at path; false when it could not.
  bool save_Png(const std::string& path) const;

 private:
  struct Canvas;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace plat
