/*
 * Draws rectangles, lines, curves and text into one in-memory QImage and encodes it as PNG on
 * request. The image sits in a struct defined only here, so no Qt type shows in the header. Every
 * drawing call opens its own QPainter and ends it on return, so calls share nothing but the
 * pixels, and later ones paint over earlier ones.
 */
#include "platform/picture_file.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QString>

#include <algorithm>

namespace plat {

namespace {

constexpr int kLargestSide = 16384;

QColor to_Qt(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

// Drawing and measuring both take their font from here, so text_Width matches what text() paints.
// Qt rejects pixel sizes below 1, hence the floor.
QFont font_Of(int pixelHeight, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(pixelHeight, 1));
  font.setBold(bold);
  return font;
}

QString to_Qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

struct PictureFile::Canvas {
  QImage image;
};

PictureFile::PictureFile(int width, int height, Rgba background) : canvas_(std::make_unique<Canvas>()) {
  // A QImage with a zero side is null and cannot be painted on: width 0 becomes 1, and 20000
  // becomes 16384.
  canvas_->image = QImage(std::clamp(width, 1, kLargestSide), std::clamp(height, 1, kLargestSide),
                          QImage::Format_ARGB32_Premultiplied);
  canvas_->image.fill(to_Qt(background));
}

// Defined where Canvas is complete, as unique_ptr needs to delete it.
PictureFile::~PictureFile() = default;

int PictureFile::width() const { return canvas_->image.width(); }
int PictureFile::height() const { return canvas_->image.height(); }

void PictureFile::fill_Rect(double x, double y, double w, double h, Rgba color) {
  QPainter p(&canvas_->image);
  p.fillRect(QRectF(x, y, w, h), to_Qt(color));
}

void PictureFile::line(double x0, double y0, double x1, double y1, Rgba color, double width) {
  QPainter p(&canvas_->image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(to_Qt(color), width, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
}

void PictureFile::polyline(std::span<const PointF> points, Rgba color, double width) {
  if (points.size() < 2) return;
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const PointF& pt : points) polygon << QPointF(pt.x, pt.y);
  QPainter p(&canvas_->image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(to_Qt(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(polygon);
}

void PictureFile::text(double x, double y, std::string_view text, Rgba color, int pixelHeight, bool bold) {
  QPainter p(&canvas_->image);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont font = font_Of(pixelHeight, bold);
  p.setFont(font);
  p.setPen(to_Qt(color));
  // drawText places the baseline, so the ascent is added to make y the top: y 10 with ascent 15
  // draws at 25.
  p.drawText(QPointF(x, y + QFontMetrics(font).ascent()), to_Qt(text));
}

int PictureFile::text_Width(std::string_view text, int pixelHeight, bool bold) const {
  return QFontMetrics(font_Of(pixelHeight, bold)).horizontalAdvance(to_Qt(text));
}

bool PictureFile::save_Png(const std::string& path) const {
  return canvas_->image.save(QString::fromStdString(path), "PNG");
}

}  // namespace plat
