// Pictures of windows that have no Qt widgets: the frame, caption and bars
// drawn plainly as the frame widgets draw them, the client picture, the
// controls in a plain face and the children on top, in stacking order.
#include <QPainter>

#include <algorithm>

#include "platform/gdi_objects.h"
#include "platform/qt_bridge.h"

namespace plat::detail {

namespace {

constexpr int kBar = 16;
// Height of the caption from the top of the face, its rule included: row 0 is the frame, rows 1 to
// 18 the blue bar, row 19 the black rule.
constexpr int kCaptionBottom = 20;

const QColor kFace(192, 192, 192);

// A window without a font of its own gets the stock system font; if the handle yields no font
// object, Qt's default is used.
QFont control_Font(const WindowRec& w) {
  if (GdiObject* f = object_Of(w.font ? w.font : stock_Object(Stock::SystemFont), ObjKind::Font)) return f->font;
  return QFont();
}

void draw_Bar(QPainter& p, const QRect& r) {
  p.fillRect(r, kFace);
  p.setPen(Qt::black);
  // A one-pixel pen paints one pixel beyond the rectangle's width and height, so both shrink by 1
  // to keep the outline inside r.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

// A control's own face over its client area.
void draw_Control(QPainter& p, const WindowRec& w, const QRect& area) {
  if (!w.cls) return;
  p.save();
  p.setClipRect(area);
  p.setFont(control_Font(w));
  const QString title = QString::fromStdString(w.title);
  switch (w.cls->kind) {
    case ControlKind::Edit:
      p.fillRect(area, Qt::white);
      p.setPen(Qt::black);
      p.drawText(area.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
      break;
    case ControlKind::List: {
      p.fillRect(area, Qt::white);
      const int ih = std::max(w.itemHeight, 1);
      const int count = static_cast<int>(w.items.size());
      // The last row may be cut off by the clip: in an area 50 high with rows of 16, rows start at
      // 0, 16, 32 and 48, and the fourth shows two pixels.
      for (int row = std::max(w.topIndex, 0), y = area.top(); row < count && y < area.bottom(); ++row, y += ih) {
        const QRect line(area.left(), y, area.width(), ih);
        if (row == w.curSel) p.fillRect(line, QColor(0, 0, 128));
        p.setPen(row == w.curSel ? Qt::white : Qt::black);
        p.drawText(line.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(w.items[static_cast<std::size_t>(row)]));
      }
      // Drawn after the rows because it covers their right end. It appears only on overflow: 10
      // rows of 16 need 160 pixels, so an area 100 high gets a bar. QRect::right() is the last
      // column inside, hence the + 1.
      if ((w.style & ws::VScroll) && count * ih > area.height())
        draw_Bar(p, QRect(area.right() + 1 - kBar, area.top(), kBar, area.height()));
      break;
    }
    case ControlKind::ScrollBar: draw_Bar(p, area); break;
    case ControlKind::Button:
      p.fillRect(area, kFace);
      p.setPen(Qt::black);
      p.drawRect(area.adjusted(0, 0, -1, -1));
      p.drawText(area, Qt::AlignCenter, title);
      break;
    default: break;
  }
  p.restore();
}

// Draws w with the top-left of its face at `at`.
void draw_Window(QPainter& p, const WindowRec& w, QPoint at) {
  // A list's vertical bar lies inside its client area and comes from draw_Control, so none is
  // added beside it here.
  const int barW = (w.style & ws::VScroll) && !(w.cls && w.cls->kind == ControlKind::List) ? kBar : 0;
  const int barH = (w.style & ws::HScroll) ? kBar : 0;
  const QPoint client = at + w.clientOffset - w.frameOffset;
  if (!w.topLevel && (w.style & (ws::Border | ws::Caption))) {
    const QRect face(at, QSize(w.outer.width(), w.outer.height()));
    p.fillRect(face, kFace);
    p.setPen(Qt::black);
    p.drawRect(face.adjusted(0, 0, -1, -1));
    // The whole mask is compared, so a style with only some of these bits gets the frame without a
    // title.
    if ((w.style & ws::Caption) == ws::Caption) {
      const QRect bar(at.x() + 1, at.y() + 1, face.width() - 2, kCaptionBottom - 2);
      p.fillRect(bar, QColor(0, 0, 128));
      p.drawLine(at.x() + 1, at.y() + kCaptionBottom - 1, at.x() + face.width() - 2, at.y() + kCaptionBottom - 1);
      QFont f = p.font();
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(bar.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignHCenter, QString::fromStdString(w.title));
    }
  }
  const QRect area(client, QSize(w.client.w, w.client.h));
  if (w.picture.isNull())
    p.fillRect(area, to_QColor(picture_Background(w)));
  else
    p.drawImage(client, w.picture, QRect(0, 0, w.client.w, w.client.h));
  // Comes after the picture, since an edit, list, button or scroll bar fills the whole area and
  // hides what was there.
  draw_Control(p, w, area);
  if (barW) draw_Bar(p, QRect(area.right() + 1, area.top(), kBar, std::max(w.client.h, 1)));
  if (barH) draw_Bar(p, QRect(area.left(), area.bottom() + 1, std::max(w.client.w, 1), kBar));
  std::vector<const WindowRec*> kids;
  for (Hwnd c : w.children)
    if (const WindowRec* k = win(c); k && !k->topLevel && k->visible) kids.push_back(k);
  // Lower stacking values are painted first, so the highest ends up on top.
  std::sort(kids.begin(), kids.end(), [](const WindowRec* a, const WindowRec* b) { return a->stacking < b->stacking; });
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  // A child's outer rectangle counts from its parent's client corner, so that corner is added
  // before the child draws its own subtree.
  for (const WindowRec* k : kids) draw_Window(p, *k, client + QPoint(k->outer.left, k->outer.top));
  p.restore();
}

}  // namespace

// A top-level window is sized by its client area plus bars, without a frame: a 300 by 200 client
// with a vertical bar gives 316 by 200. Other windows take their outer size. Each side is at least
// 1, because a null image cannot be painted on.
QImage compose_Window(WindowRec& w) {
  const int barW = (w.style & ws::VScroll) ? kBar : 0;
  const int barH = (w.style & ws::HScroll) ? kBar : 0;
  const QSize size = w.topLevel ? QSize(w.client.w + barW, w.client.h + barH) : QSize(w.outer.width(), w.outer.height());
  QImage img(std::max(size.width(), 1), std::max(size.height(), 1), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so whatever the window leaves uncovered must be filled
  // first.
  img.fill(Qt::white);
  QPainter p(&img);
  draw_Window(p, w, QPoint(0, 0));
  return img;
}

}  // namespace plat::detail
