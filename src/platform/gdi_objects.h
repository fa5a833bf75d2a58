// Private: the drawing objects and contexts shared by the drawing files.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>

#include "platform/gdi.h"
#include "platform/qt_bridge.h"

namespace plat::detail {

enum class ObjKind { Pen, Brush, Font, Bitmap };

struct GdiObject {
  ObjKind kind = ObjKind::Pen;
  bool stock = false;
  PenStyle penStyle = PenStyle::Solid;
  int width = 1;
  Color color = 0;
  bool null = false;  // null pen or null brush
  QFont font;
  QImage image;
  QString picture;  // a compiled-in bitmap not yet decoded into `image`
};

struct DcRec {
  bool memory = false;
  Hwnd hwnd = 0;       // window contexts
  Handle bitmap = 0;   // memory contexts
  Handle pen = 0;
  Handle brush = 0;
  Handle font = 0;
  Color text = 0;
  Color bk = 0xFFFFFF;
  BkMode mode = BkMode::Opaque;
  Point pos;
  Point origin;
  bool painting = false;  // from begin_Paint
  bool clipped = false;
  QRegion clip;  // device coordinates
};

HandleTable<GdiObject>& objects();
HandleTable<DcRec>& contexts();
GdiObject* object_Of(Handle h, ObjKind kind);
QImage& bitmap_Picture(GdiObject& bitmap);  // decodes a compiled-in one first
QImage* dc_Image(DcRec& dc);
void dc_Touched(DcRec& dc);  // the screen shows a window picture that changed
bool dc_Allows(const DcRec& dc, const QImage& img, int x, int y);
Color read_Pixel(const QImage& img, int x, int y);
void write_Pixel(QImage& img, int x, int y, Color c);
Handle default_Bitmap();

}  // namespace plat::detail
