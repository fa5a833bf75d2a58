// The system controls: static text, edit field, list box, scroll bars and
// push buttons, each a window of a built-in class with a Qt widget inside.
// What the user does to them reaches the parent as queued Command or scroll
// messages.
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "platform/controls.h"
#include "platform/gdi_objects.h"

namespace plat {
namespace detail {

namespace {

struct Quiet {
  explicit Quiet(WindowRec& w) : h(w.self) { ++w.quiet; }
  ~Quiet() {
    if (WindowRec* w = win(h)) --w->quiet;
  }
  Hwnd h;
};

QFont system_QFont() {
  if (GdiObject* f = object_Of(stock_Object(Stock::SystemFont), ObjKind::Font)) return f->font;
  return QFont();
}

BarState* bar_State(WindowRec& w, Bar bar) {
  switch (bar) {
    case Bar::Horizontal: return &w.hbar;
    case Bar::Vertical: return &w.vbar;
    case Bar::Control: return w.bar ? &w.ctlBar : nullptr;
  }
  return nullptr;
}

QScrollBar* bar_Widget(WindowRec& w, Bar bar) {
  switch (bar) {
    case Bar::Horizontal: return w.hsb;
    case Bar::Vertical: return w.vsb;
    case Bar::Control: return w.bar;
  }
  return nullptr;
}

void show_Bar(QScrollBar* sb, const BarState& s) {
  if (!sb) return;
  const QSignalBlocker block(sb);
  sb->setRange(s.min, s.max);
  sb->setPageStep(std::max(1, (s.max - s.min) / 10));
  sb->setValue(s.pos);
  sb->setSliderPosition(s.pos);
}

// A moved bar reports to its window (own bars) or to the control's parent,
// and keeps its recorded position until the program sets a new one.
void hook_Bar(QScrollBar* sb, Hwnd owner, Bar kind) {
  sb->setTracking(false);
  auto report = [owner, kind, sb](WParam code, int pos) {
    WindowRec* w = win(owner);
    if (!w) return;
    const bool vertical = sb->orientation() == Qt::Vertical;
    const MsgId m = vertical ? msg::VScroll : msg::HScroll;
    if (kind == Bar::Control) {
      if (win(w->parent)) post_Message(w->parent, m, code, make_LParam(pos, owner));
    } else {
      post_Message(owner, m, code, make_LParam(pos, 0));
    }
  };
  auto resync = [owner, kind] {
    WindowRec* w = win(owner);
    if (!w) return;
    if (BarState* s = bar_State(*w, kind)) show_Bar(bar_Widget(*w, kind), *s);
  };
  QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [=](int action) {
    WindowRec* w = win(owner);
    if (!w) return;
    BarState* s = bar_State(*w, kind);
    if (!s) return;
    WParam code = 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = sb::LineDown; break;
      case QAbstractSlider::SliderSingleStepSub: code = sb::LineUp; break;
      case QAbstractSlider::SliderPageStepAdd: code = sb::PageDown; break;
      case QAbstractSlider::SliderPageStepSub: code = sb::PageUp; break;
      case QAbstractSlider::SliderToMinimum: code = sb::Top; break;
      case QAbstractSlider::SliderToMaximum: code = sb::Bottom; break;
      default: return;  // thumb drags report through sliderMoved / sliderReleased
    }
    sb->setSliderPosition(s->pos);
    report(code, s->pos);
  });
  QObject::connect(sb, &QAbstractSlider::sliderMoved, sb, [=](int pos) { report(sb::ThumbTrack, pos); });
  QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [=] {
    report(sb::ThumbPosition, sb->sliderPosition());
    QTimer::singleShot(0, sb, resync);
  });
}

int insert_Index(QListWidget* list, const QString& text, bool sorted) {
  if (!sorted) return list->count();
  int i = 0;
  while (i < list->count() && list->item(i)->text().compare(text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

void post_Notify(Hwnd self, std::uint16_t code) {
  if (WindowRec* w = win(self)) notify_Parent(*w, code);
}

void make_Edit(WindowRec& w) {
  auto* e = new QLineEdit(w.clientWidget);
  w.edit = e;
  e->setFrame(false);
  e->setFont(system_QFont());
  e->setMaxLength(32767);
  e->setText(QString::fromStdString(w.title));
  w.editLen = static_cast<int>(e->text().size());
  const Hwnd self = w.self;
  QObject::connect(e, &QLineEdit::textChanged, e, [self](const QString& text) {
    WindowRec* r = win(self);
    if (!r) return;
    r->title = text.toStdString();
    if (r->quiet) r->editLen = static_cast<int>(text.size());
  });
  QObject::connect(e, &QLineEdit::textEdited, e, [self](const QString& text) {
    WindowRec* r = win(self);
    if (!r || r->quiet) return;
    const int before = r->editLen;
    if (text.size() > r->editLimit) {
      // A paste beyond the limit keeps what fits.
      const Quiet q(*r);
      r->edit->setText(text.left(r->editLimit));
    }
    r->editLen = static_cast<int>(r->edit->text().size());
    post_Notify(self, notify::EditChange);
    // Typing that fills the field says so once, as the limit is reached.
    if (r->editLen >= r->editLimit && before < r->editLimit) post_Notify(self, notify::EditMaxText);
  });
  install_Filter(e);
}

void make_List(WindowRec& w) {
  auto* l = new QListWidget(w.clientWidget);
  w.list = l;
  l->setFrameShape(QFrame::NoFrame);
  l->setFont(system_QFont());
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setUniformItemSizes(true);
  l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setVerticalScrollBarPolicy((w.style & ws::VScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const Hwnd self = w.self;
  QObject::connect(l, &QListWidget::currentRowChanged, l, [self](int) {
    WindowRec* r = win(self);
    if (r && !r->quiet && (r->style & ws::ListNotify)) post_Notify(self, notify::ListSelChange);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [self](QListWidgetItem*) {
    WindowRec* r = win(self);
    if (r && !r->quiet && (r->style & ws::ListNotify)) post_Notify(self, notify::ListDblClk);
  });
  install_Filter(l);
  install_Filter(l->viewport());
  if (l->verticalScrollBar()) install_Filter(l->verticalScrollBar());
}

void make_ScrollBar(WindowRec& w) {
  const bool vertical = (w.style & ws::ScrollBarVert) || w.client.h > w.client.w;
  auto* sb = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, w.clientWidget);
  w.bar = sb;
  w.ctlBar = BarState{0, 100, 0};
  show_Bar(sb, w.ctlBar);
  hook_Bar(sb, w.self, Bar::Control);
  install_Filter(sb);
}

void make_Button(WindowRec& w) {
  auto* b = new QPushButton(QString::fromStdString(w.title), w.clientWidget);
  w.button = b;
  b->setFont(system_QFont());
  b->setFocusPolicy(Qt::NoFocus);
  if (w.style & ws::ButtonDefault) b->setDefault(true);
  const Hwnd self = w.self;
  QObject::connect(b, &QPushButton::clicked, b, [self] { post_Notify(self, notify::ButtonClicked); });
  install_Filter(b);
}

void paint_Static(Hwnd h) {
  const Dc dc = begin_Paint(h);
  WindowRec* w = win(h);
  if (w) {
    if (w->font) select_Object(dc, w->font);
    set_BkMode(dc, BkMode::Transparent);
    text_Out(dc, 0, 0, w->title);
  }
  end_Paint(h, dc);
}

}  // namespace

void notify_Parent(WindowRec& w, std::uint16_t code) {
  if (!win(w.parent)) return;
  post_Message(w.parent, msg::Command, static_cast<WParam>(w.id), make_LParam(w.self, code));
}

void create_ControlWidget(WindowRec& w) {
  if (!w.cls) return;
  switch (w.cls->kind) {
    case ControlKind::Edit: make_Edit(w); break;
    case ControlKind::List: make_List(w); break;
    case ControlKind::ScrollBar: make_ScrollBar(w); break;
    case ControlKind::Button: make_Button(w); break;
    default: break;
  }
}

void make_OwnBars(WindowRec& w) {
  if (w.style & ws::VScroll && !(w.cls && w.cls->kind == ControlKind::List)) {
    w.vsb = new QScrollBar(Qt::Vertical, w.frame);
    show_Bar(w.vsb, w.vbar);
    hook_Bar(w.vsb, w.self, Bar::Vertical);
    install_Filter(w.vsb);
    w.vsb->show();
  }
  if (w.style & ws::HScroll) {
    w.hsb = new QScrollBar(Qt::Horizontal, w.frame);
    show_Bar(w.hsb, w.hbar);
    hook_Bar(w.hsb, w.self, Bar::Horizontal);
    install_Filter(w.hsb);
    w.hsb->show();
  }
}

void layout_Control(WindowRec& w) {
  QWidget* inner = w.edit ? static_cast<QWidget*>(w.edit)
                   : w.list ? static_cast<QWidget*>(w.list)
                   : w.bar ? static_cast<QWidget*>(w.bar)
                           : static_cast<QWidget*>(w.button);
  if (!inner) return;
  const QPoint at = w.clientWidget && w.clientWidget->role == Role::Client
                        ? QPoint(0, 0)
                        : w.clientOffset - w.frameOffset;
  inner->setGeometry(at.x(), at.y(), std::max(w.client.w, 1), std::max(w.client.h, 1));
}

void control_SetText(WindowRec& w) {
  if (w.edit) {
    const Quiet q(w);
    w.edit->setText(QString::fromStdString(w.title));
  } else if (w.button) {
    w.button->setText(QString::fromStdString(w.title));
  } else if (w.cls && w.cls->kind == ControlKind::Static) {
    invalidate_Rect(w.self, nullptr, true);
  }
}

Result control_Proc(Hwnd h, MsgId m, WParam wp, LParam lp) {
  WindowRec* w = win(h);
  if (!w) return 0;
  if (m == msg::Paint && w->cls && w->cls->kind == ControlKind::Static) {
    paint_Static(h);
    return 0;
  }
  return def_WindowProc(h, m, wp, lp);
}

bool edit_Key(WindowRec& w, QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress || !w.edit || !w.enabled) return false;
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    notify_Parent(w, notify::EditMaxText);
    return true;
  }
  const QString text = e->text();
  const bool typing = !text.isEmpty() && text[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
  if (!typing) return false;
  const int length = static_cast<int>(w.edit->text().size() - w.edit->selectedText().size());
  if (length + static_cast<int>(text.size()) > w.editLimit) {
    // A full field takes no more characters and says so.
    notify_Parent(w, notify::EditMaxText);
    return true;
  }
  return false;
}

}  // namespace detail

using namespace detail;

// ---- edit --------------------------------------------------------------

void edit_SetLimit(Hwnd edit, int limit) {
  WindowRec* w = win(edit);
  if (!w || !w->edit) return;
  w->editLimit = limit > 0 ? limit : 65535;
}

int edit_GetLimit(Hwnd edit) {
  WindowRec* w = win(edit);
  return w && w->edit ? w->editLimit : 0;
}

void edit_SetFont(Hwnd edit, Handle font) {
  WindowRec* w = win(edit);
  GdiObject* f = object_Of(font, ObjKind::Font);
  if (!w || !w->edit || !f) return;
  w->font = font;
  w->edit->setFont(f->font);
}

// ---- list box ----------------------------------------------------------

int list_AddString(Hwnd list, std::string_view text) {
  WindowRec* w = win(list);
  if (!w || !w->list) return -1;
  const Quiet q(*w);
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const int at = insert_Index(w->list, s, w->style & ws::ListSort);
  auto* item = new QListWidgetItem(s);
  item->setSizeHint(QSize(std::max(w->client.w, 1), w->itemHeight));
  w->list->insertItem(at, item);
  return at;
}

void list_SetTakesFocus(Hwnd list, bool takes) {
  WindowRec* w = win(list);
  if (!w || !w->list) return;
  const Qt::FocusPolicy policy = takes ? Qt::StrongFocus : Qt::NoFocus;
  w->list->setFocusPolicy(policy);
  w->list->viewport()->setFocusPolicy(policy);
  if (QScrollBar* bar = w->list->verticalScrollBar()) bar->setFocusPolicy(policy);
  if (!takes && w->list->hasFocus()) w->list->clearFocus();
}

int list_Count(Hwnd list) {
  WindowRec* w = win(list);
  return w && w->list ? w->list->count() : 0;
}

std::string list_Text(Hwnd list, int index) {
  WindowRec* w = win(list);
  if (!w || !w->list || index < 0 || index >= w->list->count()) return {};
  return w->list->item(index)->text().toStdString();
}

void list_Reset(Hwnd list) {
  WindowRec* w = win(list);
  if (!w || !w->list) return;
  const Quiet q(*w);
  w->list->clear();
}

int list_CurSel(Hwnd list) {
  WindowRec* w = win(list);
  if (!w || !w->list) return -1;
  const int row = w->list->currentRow();
  if (row < 0 || !w->list->item(row) || !w->list->item(row)->isSelected()) return -1;
  return row;
}

void list_SetCurSel(Hwnd list, int index) {
  WindowRec* w = win(list);
  if (!w || !w->list) return;
  const Quiet q(*w);
  if (index < 0 || index >= w->list->count()) {
    w->list->clearSelection();
    w->list->setCurrentRow(-1);
  } else {
    w->list->setCurrentRow(index);
  }
}

int list_TopIndex(Hwnd list) {
  WindowRec* w = win(list);
  if (!w || !w->list) return 0;
  w->list->doItemsLayout();
  return w->list->verticalScrollBar()->value();
}

void list_SetTopIndex(Hwnd list, int index) {
  WindowRec* w = win(list);
  if (!w || !w->list) return;
  const Quiet q(*w);
  w->list->doItemsLayout();
  w->list->verticalScrollBar()->setValue(std::clamp(index, 0, std::max(w->list->count() - 1, 0)));
}

int list_ItemHeight(Hwnd list) {
  WindowRec* w = win(list);
  return w && w->list ? w->itemHeight : 0;
}

void list_SetItemHeight(Hwnd list, int height) {
  WindowRec* w = win(list);
  if (!w || !w->list || height <= 0 || height > 255) return;
  w->itemHeight = height;
  for (int i = 0; i < w->list->count(); ++i)
    w->list->item(i)->setSizeHint(QSize(std::max(w->client.w, 1), height));
  w->list->doItemsLayout();
}

// ---- scroll bars -------------------------------------------------------

void scroll_SetRange(Hwnd h, Bar bar, int min, int max, bool) {
  WindowRec* w = win(h);
  if (!w) return;
  BarState* s = bar_State(*w, bar);
  if (!s) return;
  if (max < min) std::swap(min, max);
  s->min = min;
  s->max = max;
  s->pos = std::clamp(s->pos, min, max);
  show_Bar(bar_Widget(*w, bar), *s);
}

void scroll_GetRange(Hwnd h, Bar bar, int* min, int* max) {
  WindowRec* w = win(h);
  BarState* s = w ? bar_State(*w, bar) : nullptr;
  if (min) *min = s ? s->min : 0;
  if (max) *max = s ? s->max : 0;
}

int scroll_SetPos(Hwnd h, Bar bar, int pos, bool) {
  WindowRec* w = win(h);
  if (!w) return 0;
  BarState* s = bar_State(*w, bar);
  if (!s) return 0;
  const int old = s->pos;
  s->pos = std::clamp(pos, s->min, s->max);
  show_Bar(bar_Widget(*w, bar), *s);
  return old;
}

int scroll_GetPos(Hwnd h, Bar bar) {
  WindowRec* w = win(h);
  BarState* s = w ? bar_State(*w, bar) : nullptr;
  return s ? s->pos : 0;
}

}  // namespace plat
