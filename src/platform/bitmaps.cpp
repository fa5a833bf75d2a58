// Bitmaps: 15-bit memory bitmaps, compiled-in pictures by name, raw bits and
// block transfers.
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include "platform/gdi_objects.h"

namespace plat {
namespace detail {

namespace {

// The longest side create_CompatibleBitmap accepts. At two bytes a pixel the largest bitmap then
// takes 16384 * 16384 * 2 bytes, which is 512 MiB.
constexpr int kMaxSide = 16384;

// A bitmap object holding `image`, or the compiled-in `picture` to decode.
Handle store_Bitmap(QImage image, QString picture) {
  // The object starts in one of two states: `picture` empty and the image ready, or `picture` set
  // and the image null until bitmap_Picture decodes it.
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Bitmap;
  o->image = std::move(image);
  o->picture = std::move(picture);
  return objects().add(std::move(o));
}

// A null image makes no object, so a failed load comes back as handle 0. load_Bitmap goes round
// this check because its image is null on purpose.
Handle add_Bitmap(QImage image) { return image.isNull() ? 0 : store_Bitmap(std::move(image), QString()); }

// Converts to 32-bit pixels without alpha, so transparency in the file is dropped. A file that
// cannot be read gives a null image.
QImage load_Picture(const QString& path) {
  QImage img(path);
  if (img.isNull()) return img;
  return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Compiled-in bitmaps are decoded when first drawn or read: the first
// decode sets up the image readers, some milliseconds that a run which never
// draws them (tesbatch) need not spend at its start.
QImage& bitmap_Picture(GdiObject& bitmap) {
  if (!bitmap.picture.isEmpty()) {
    bitmap.image = load_Picture(bitmap.picture);
    // Clearing the name makes this a single attempt: if decoding failed, the image stays null and
    // later calls do not try again.
    bitmap.picture.clear();
  }
  return bitmap.image;
}

// Null only when the handle is no bitmap. A picture that failed to decode still gives a pointer,
// to a null image of size 0 x 0. The pointer leads into the object itself, so it must not outlive
// it.
QImage* bitmap_Image(Handle bitmap) {
  GdiObject* b = object_Of(bitmap, ObjKind::Bitmap);
  return b ? &bitmap_Picture(*b) : nullptr;
}

}  // namespace detail

using namespace detail;

Handle create_CompatibleBitmap(Dc, int w, int h) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return 0;
  QImage img(w, h, QImage::Format_RGB555);
  if (img.isNull()) return 0;
  // QImage leaves new pixel memory uninitialised; the fill makes a new bitmap start black.
  img.fill(0);
  return add_Bitmap(std::move(img));
}

// Finds the resource without regard to case, so "Logo" matches ":/bitmaps/logo.png", and stores
// only its path. 0 when no name fits.
Handle load_Bitmap(std::string_view name) {
  if (name.empty()) return 0;
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".png";
  QDirIterator it(":/bitmaps", QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).fileName().compare(wanted, Qt::CaseInsensitive) == 0) return store_Bitmap(QImage(), path);
  }
  return 0;
}

Handle load_BitmapFile(const std::string& path) {
  if (path.empty()) return 0;
  return add_Bitmap(load_Picture(QString::fromStdString(path)));
}

Size bitmap_Size(Handle bitmap) {
  QImage* img = bitmap_Image(bitmap);
  return img ? Size{img->width(), img->height()} : Size{};
}

std::size_t get_BitmapBits(Handle bitmap, std::span<std::uint8_t> out) {
  QImage* img = bitmap_Image(bitmap);
  if (!img) return 0;
  const QImage src = img->format() == QImage::Format_RGB555 ? *img
                                                            : img->convertToFormat(QImage::Format_RGB555);
  // Rows are packed at two bytes a pixel, while QImage pads its scan lines to four. With width 3 a
  // row gives 6 bytes of the 8 stored, hence the copy row by row. For a 3 x 2 bitmap and room for
  // 10 bytes, the rows give 6 and 4, and 10 is returned.
  const std::size_t row = static_cast<std::size_t>(src.width()) * 2;
  std::size_t done = 0;
  for (int y = 0; y < src.height() && done < out.size(); ++y) {
    const std::size_t n = std::min(row, out.size() - done);
    std::memcpy(out.data() + done, src.constScanLine(y), n);
    done += n;
  }
  return done;
}

bool set_BitmapBits(Handle bitmap, std::span<const std::uint8_t> in) {
  QImage* img = bitmap_Image(bitmap);
  if (!img || in.empty()) return false;
  const bool native = img->format() == QImage::Format_RGB555;
  // A picture in another format is changed through a 15-bit copy and converted back at the end, so
  // its own format stays. Input shorter than the picture leaves the remaining pixels as they were,
  // apart from that conversion.
  QImage work = native ? QImage() : img->convertToFormat(QImage::Format_RGB555);
  QImage& dst = native ? *img : work;
  const std::size_t row = static_cast<std::size_t>(dst.width()) * 2;
  std::size_t done = 0;
  for (int y = 0; y < dst.height() && done < in.size(); ++y) {
    const std::size_t n = std::min(row, in.size() - done);
    std::memcpy(dst.scanLine(y), in.data() + done, n);
    done += n;
  }
  if (!native) *img = work.convertToFormat(img->format());
  return true;
}

bool bit_Blt(Dc dst, int x, int y, int w, int h, Dc src, int sx, int sy) {
  DcRec* d = contexts().get(dst);
  DcRec* s = contexts().get(src);
  if (!d || !s || w <= 0 || h <= 0) return false;
  QImage* di = dc_Image(*d);
  QImage* si = dc_Image(*s);
  if (!di || !si) return false;
  // Both positions are moved by the origin of their own context, which turns them into pixels of
  // the pictures.
  const int dx0 = x + d->origin.x, dy0 = y + d->origin.y;
  const int sx0 = sx + s->origin.x, sy0 = sy + s->origin.y;
  // Copy the source block first: source and destination may be one picture.
  const QImage block = si->copy(sx0, sy0, w, h);
  for (int j = 0; j < h; ++j) {
    const int ty = dy0 + j, fy = sy0 + j;
    // Pixels outside the source are skipped, not copied: QImage::copy fills the part beyond the
    // picture with blank pixels, which would otherwise overwrite the destination.
    if (ty < 0 || ty >= di->height() || fy < 0 || fy >= si->height()) continue;
    for (int i = 0; i < w; ++i) {
      const int tx = dx0 + i, fx = sx0 + i;
      if (fx < 0 || fx >= si->width()) continue;
      if (!dc_Allows(*d, *di, tx, ty)) continue;
      write_Pixel(*di, tx, ty, read_Pixel(block, i, j));
    }
  }
  dc_Touched(*d);
  return true;
}

}  // namespace plat
