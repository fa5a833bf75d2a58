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

// While one of these lives, the widget handlers that check `quiet` take a change as the program's
// own and send no notification. It is a count, not a flag, so nested uses do not end each other
// early. The handle is kept instead of a reference, so the destructor does nothing if the window
// has gone in the meantime.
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

// The recorded range and position of a bar, or null when the window is asked for a control bar and
// is no scroll bar. The record is the truth; show_Bar copies it to the widget, if there is one.
BarState* bar_State(WindowRec& w, Bar bar) {
  switch (bar) {
    case Bar::Horizontal: return &w.hbar;
    case Bar::Vertical: return &w.vbar;
    case Bar::Control: return w.cls && w.cls->kind == ControlKind::ScrollBar ? &w.ctlBar : nullptr;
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
  // Without the blocker, setting the range and value would emit the slider's signals as if the
  // user had moved it.
  const QSignalBlocker block(sb);
  sb->setRange(s.min, s.max);
  // A page is a tenth of the range and at least 1: 10 for 0..100, 1 for 0..5. bar_Part uses the
  // same rule for bars without widgets.
  sb->setPageStep(std::max(1, (s.max - s.min) / 10));
  sb->setValue(s.pos);
  sb->setSliderPosition(s.pos);
}

// A moved bar reports to its window (own bars) or to the control's parent,
// and keeps its recorded position until the program sets a new one.
void hook_Bar(QScrollBar* sb, Hwnd owner, Bar kind) {
  // Without tracking the widget's value does not follow a drag; the drag is reported through
  // sliderMoved instead.
  sb->setTracking(false);
  // The lambdas hold the handle and look the window up at each call, so a signal that comes after
  // the record is gone does nothing. A control's message carries its handle beside the position
  // and a window's own bar carries 0, which lets the receiver tell them apart.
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
    // Qt has already moved the slider position but not yet taken it over as the value. Putting the
    // recorded position back here cancels the step, so the bar moves only when the program calls
    // scroll_SetPos.
    sb->setSliderPosition(s->pos);
    report(code, s->pos);
  });
  QObject::connect(sb, &QAbstractSlider::sliderMoved, sb, [=](int pos) { report(sb::ThumbTrack, pos); });
  QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [=] {
    report(sb::ThumbPosition, sb->sliderPosition());
    // Qt takes the dragged position over as the value after this signal returns, so the recorded
    // one can be shown again only on a later turn of the event loop. If the program has set a new
    // position by then, that one is shown.
    QTimer::singleShot(0, sb, resync);
  });
}

int insert_Index(QListWidget* list, const QString& text, bool sorted) {
  if (!sorted) return list->count();
  // Goes past equal texts, so duplicates stay in the order they were added: "BOB" added to
  // "apple", "Bob", "cat" lands at 2, after "Bob".
  int i = 0;
  while (i < list->count() && list->item(i)->text().compare(text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

void post_Notify(Hwnd self, std::uint16_t code) {
  if (WindowRec* w = win(self)) notify_Parent(*w, code);
}

bool is_Edit(const WindowRec& w) { return w.cls && w.cls->kind == ControlKind::Edit; }
bool is_List(const WindowRec& w) { return w.cls && w.cls->kind == ControlKind::List; }

// A text set by the program: the caret goes to its end, as in a Qt field.
void edit_TextSet(WindowRec& w) {
  // Lengths and caret positions count QString units, not the bytes of the title, which is UTF-8:
  // "é" is one unit and two bytes.
  w.editLen = static_cast<int>(QString::fromStdString(w.title).size());
  w.editCursor = w.editAnchor = w.editLen;
}

// Rows a list box shows whole, at least one.
int list_Rows(const WindowRec& w) { return std::max(1, w.client.h / std::max(w.itemHeight, 1)); }

// The highest first row that still fills the box: 20 items with 6 whole rows give 14. 0 when all
// items fit.
int list_MaxTop(const WindowRec& w) {
  return std::max(0, static_cast<int>(w.items.size()) - list_Rows(w));
}

// A current item that changes scrolls into view while the list is shown.
void list_ShowCurrent(WindowRec& w) {
  if (w.curSel < 0 || !ancestors_Visible(w)) return;
  // Scrolls no further than needed. With 6 rows and the top at 0, item 9 moves the top to 4, so
  // rows 4 to 9 show and the item is the last of them.
  if (w.curSel < w.topIndex) w.topIndex = w.curSel;
  else if (w.curSel >= w.topIndex + list_Rows(w)) w.topIndex = w.curSel - list_Rows(w) + 1;
  w.topIndex = std::clamp(w.topIndex, 0, list_MaxTop(w));
}

// The user moved the current item of a list box without widgets.
void list_UserSelect(WindowRec& w, int row) {
  // Choosing the current item again is no change and sends nothing. The program's own choice goes
  // through list_SetCurSel, which does not notify.
  if (row < 0 || row >= static_cast<int>(w.items.size()) || row == w.curSel) return;
  w.curSel = row;
  list_ShowCurrent(w);
  if (w.style & ws::ListNotify) notify_Parent(w, notify::ListSelChange);
}

bool list_HasBar(const WindowRec& w) {
  return (w.style & ws::VScroll) && static_cast<int>(w.items.size()) > list_Rows(w);
}

void make_Edit(WindowRec& w) {
  auto* e = new QLineEdit(w.clientWidget);
  w.edit = e;
  e->setFrame(false);
  e->setFont(system_QFont());
  e->setMaxLength(32767);
  // Set before the handlers are connected, so the first text reaches neither of them; editLen is
  // therefore filled by hand.
  e->setText(QString::fromStdString(w.title));
  w.editLen = static_cast<int>(e->text().size());
  const Hwnd self = w.self;
  QObject::connect(e, &QLineEdit::textChanged, e, [self](const QString& text) {
    WindowRec* r = win(self);
    if (!r) return;
    r->title = text.toStdString();
    // Only changes by the program update the length here. For the user's edits textEdited still
    // needs the old length, to see whether the limit has just been reached.
    if (r->quiet) r->editLen = static_cast<int>(text.size());
  });
  QObject::connect(e, &QLineEdit::textEdited, e, [self](const QString& text) {
    WindowRec* r = win(self);
    if (!r || r->quiet) return;
    const int before = r->editLen;
    if (text.size() > r->editLimit) {
      // A paste beyond the limit keeps what fits.
      const Quiet q(*r);
      // setText runs the textChanged handler, which stores the shortened title; being quiet, it
      // stores the length too.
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
  // Scrolling by item makes the bar's value the index of the first row, which list_TopIndex and
  // list_SetTopIndex rely on.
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
  // The viewport and the scroll bar are widgets of their own and receive their own mouse events,
  // so a filter on the list alone would miss those.
  install_Filter(l->viewport());
  if (l->verticalScrollBar()) install_Filter(l->verticalScrollBar());
}

void make_ScrollBar(WindowRec& w) {
  // The direction is settled once, at creation: by the style, or by a client area taller than
  // wide. bar_Vertical repeats this rule for bars without widgets, so the two must change
  // together.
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
  // A click leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  if (w.style & ws::ButtonDefault) b->setDefault(true);
  const Hwnd self = w.self;
  QObject::connect(b, &QPushButton::clicked, b, [self] { post_Notify(self, notify::ButtonClicked); });
  install_Filter(b);
}

void paint_Static(Hwnd h) {
  const Dc dc = begin_Paint(h);
  // Looked up only after begin_Paint, and end_Paint runs even if the record is gone, so that the
  // two calls stay paired.
  WindowRec* w = win(h);
  if (w) {
    if (w->font) select_Object(dc, w->font);
    set_BkMode(dc, BkMode::Transparent);
    text_Out(dc, 0, 0, w->title);
  }
  end_Paint(h, dc);
}

}  // namespace

// Posted, not sent: the parent handles the message later, when the control may have changed again.
// Without a live parent it is dropped.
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
    // Static text needs no inner widget; control_Proc paints it.
    default: break;
  }
}

void make_OwnBars(WindowRec& w) {
  // A list box is left out because its QListWidget brings its own vertical bar.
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
  // Inside a client widget the control starts at that widget's corner; in another parent its place
  // is the client offset less the frame offset. The size is kept to at least 1 x 1.
  const QPoint at = w.clientWidget && w.clientWidget->role == Role::Client
                        ? QPoint(0, 0)
                        : w.clientOffset - w.frameOffset;
  inner->setGeometry(at.x(), at.y(), std::max(w.client.w, 1), std::max(w.client.h, 1));
}

// Expects the new text in w.title already and carries it to whatever shows it. An edit field is
// set under Quiet, so the change is not taken for typing; without a widget only the length and
// caret are renewed. Static text draws the title itself and just needs a repaint.
void control_SetText(WindowRec& w) {
  if (w.edit) {
    const Quiet q(w);
    w.edit->setText(QString::fromStdString(w.title));
  } else if (is_Edit(w)) {
    edit_TextSet(w);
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

// Sees a key before the field does; true means it is taken and the field must not get it. Keys
// that type nothing, such as Backspace and the arrows, and Ctrl combinations go on to the field.
bool edit_Key(WindowRec& w, QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress || !w.edit || !w.enabled) return false;
  const int key = e->key();
  // Enter reaches the parent under the same code as a full field, so the code alone does not tell
  // the two apart.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    notify_Parent(w, notify::EditMaxText);
    return true;
  }
  const QString text = e->text();
  const bool typing = !text.isEmpty() && text[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
  if (!typing) return false;
  // Selected text will be replaced, so it does not count: with a limit of 5, "hello" takes no
  // further letter, but with two letters selected 3 + 1 = 4 fits.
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
  if (!w || !is_Edit(*w)) return;
  // Zero or less means the widest limit, though a field still holds no more than 32767 characters.
  // Text already in the field is not shortened by a new limit.
  w->editLimit = limit > 0 ? limit : 65535;
}

int edit_GetLimit(Hwnd edit) {
  WindowRec* w = win(edit);
  return w && is_Edit(*w) ? w->editLimit : 0;
}

void edit_SetFont(Hwnd edit, Handle font) {
  WindowRec* w = win(edit);
  GdiObject* f = object_Of(font, ObjKind::Font);
  if (!w || !is_Edit(*w) || !f) return;
  w->font = font;
  if (w->edit) w->edit->setFont(f->font);
}

// ---- list box ----------------------------------------------------------

int list_AddString(Hwnd list, std::string_view text) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w)) return -1;
  if (!w->list) {
    // Without a widget the items live in the record, sorted by the rule of insert_Index; with one
    // they live in the QListWidget and w->items stays unused.
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    int at = static_cast<int>(w->items.size());
    if (w->style & ws::ListSort) {
      at = 0;
      while (at < static_cast<int>(w->items.size()) &&
             QString::fromStdString(w->items[at]).compare(s, Qt::CaseInsensitive) <= 0)
        ++at;
    }
    w->items.insert(w->items.begin() + at, std::string(text));
    // Keeps the same item selected when the new one goes in at or before it: with item 2 current,
    // an insertion at 1 makes it 3. No selection (-1) stays -1.
    if (w->curSel >= at) ++w->curSel;
    return at;
  }
  // An insertion may shift the current row, which must not reach the parent as the user's choice.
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
  if (!w || !is_List(*w)) return;
  w->takesFocus = takes;
  if (!w->list) return;
  // The policy goes to the list, its viewport and its bar alike, as each can take the focus by
  // itself.
  const Qt::FocusPolicy policy = takes ? Qt::StrongFocus : Qt::NoFocus;
  w->list->setFocusPolicy(policy);
  w->list->viewport()->setFocusPolicy(policy);
  if (QScrollBar* bar = w->list->verticalScrollBar()) bar->setFocusPolicy(policy);
  if (!takes && w->list->hasFocus()) w->list->clearFocus();
}

int list_Count(Hwnd list) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w)) return 0;
  return w->list ? w->list->count() : static_cast<int>(w->items.size());
}

std::string list_Text(Hwnd list, int index) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w) || index < 0 || index >= list_Count(list)) return {};
  if (!w->list) return w->items[static_cast<std::size_t>(index)];
  return w->list->item(index)->text().toStdString();
}

void list_Reset(Hwnd list) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w)) return;
  w->items.clear();
  w->curSel = -1;
  w->topIndex = 0;
  if (!w->list) return;
  const Quiet q(*w);
  w->list->clear();
}

int list_CurSel(Hwnd list) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w)) return -1;
  if (!w->list) return w->curSel;
  const int row = w->list->currentRow();
  // Qt keeps the current row apart from the selection; a row that is current but not selected
  // counts as none.
  if (row < 0 || !w->list->item(row) || !w->list->item(row)->isSelected()) return -1;
  return row;
}

void list_SetCurSel(Hwnd list, int index) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w)) return;
  if (!w->list) {
    w->curSel = index >= 0 && index < static_cast<int>(w->items.size()) ? index : -1;
    list_ShowCurrent(*w);
    return;
  }
  const Quiet q(*w);
  if (index < 0 || index >= w->list->count()) {
    // Both are needed to clear the choice, as selection and current row are separate in Qt.
    w->list->clearSelection();
    w->list->setCurrentRow(-1);
  } else {
    w->list->setCurrentRow(index);
  }
}

int list_TopIndex(Hwnd list) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w)) return 0;
  if (!w->list) return std::clamp(w->topIndex, 0, list_MaxTop(*w));
  // Qt puts off the layout after items change; doing it now brings the bar's range and value up to
  // date before they are read.
  w->list->doItemsLayout();
  return w->list->verticalScrollBar()->value();
}

void list_SetTopIndex(Hwnd list, int index) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w)) return;
  if (!w->list) {
    w->topIndex = std::clamp(index, 0, list_MaxTop(*w));
    return;
  }
  const Quiet q(*w);
  w->list->doItemsLayout();
  // The bar cuts the value to its own maximum, so a high index ends at the last full page, much as
  // list_MaxTop does without a widget.
  w->list->verticalScrollBar()->setValue(std::clamp(index, 0, std::max(w->list->count() - 1, 0)));
}

int list_ItemHeight(Hwnd list) {
  WindowRec* w = win(list);
  return w && is_List(*w) ? w->itemHeight : 0;
}

void list_SetItemHeight(Hwnd list, int height) {
  WindowRec* w = win(list);
  if (!w || !is_List(*w) || height <= 0 || height > 255) return;
  w->itemHeight = height;
  if (!w->list) return;
  // Each item carries its own size hint, so the existing ones are changed here; later ones take
  // w->itemHeight when they are added.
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
  // Reversed bounds are swapped, which also keeps the clamp below valid, since std::clamp needs
  // its lower bound first. A position outside the new range moves to its edge: 80 becomes 50 when
  // 0..100 shrinks to 0..50. No message is sent.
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

// Returns the position before the call, or 0 without a bar. The new one is cut to the range and
// shown without a message to the program.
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

namespace plat::detail {

// ---- controls without widgets --------------------------------------------
//
// What the Qt control widgets do with the user's input, done on the
// records: the same notifications, and the text, selection and positions
// kept in the window's record.

namespace {

constexpr int kArrow = 16;  // a scroll bar's arrow buttons and a list box's bar

bool shift_Held(Qt::KeyboardModifiers mods) { return mods & Qt::ShiftModifier; }

// A change the user made to an edit field's text, reported as a Qt field's
// textEdited is.
void edit_Edited(WindowRec& w, const QString& text, int cursor) {
  const Hwnd self = w.self;
  // Taken before the record changes, so that a full field is reported once, when the length first
  // reaches the limit, and not at later edits of a full text.
  const int before = w.editLen;
  // 32767 is the same ceiling make_Edit gives the Qt field, so both kinds hold equally long texts.
  const QString kept = text.left(std::min<qsizetype>(w.editLimit, 32767));
  w.title = kept.toStdString();
  w.editLen = static_cast<int>(kept.size());
  w.editCursor = w.editAnchor = std::min(cursor, w.editLen);
  post_Notify(self, notify::EditChange);
  if (w.editLen >= w.editLimit && before < w.editLimit) post_Notify(self, notify::EditMaxText);
}

bool edit_TypedKey(WindowRec& w, int key, const QString& typed, Qt::KeyboardModifiers mods) {
  const QString text = QString::fromStdString(w.title);
  const int length = static_cast<int>(text.size());
  int cursor = std::clamp(w.editCursor, 0, length);
  int anchor = std::clamp(w.editAnchor, 0, length);
  // The selection lies between anchor and caret, whichever comes first: caret 2 and anchor 5 give
  // from 2 and count 3. Equal values mean no selection.
  const int from = std::min(cursor, anchor);
  const int count = std::abs(cursor - anchor);
  const bool ctrl = mods & Qt::ControlModifier;
  // With Shift the anchor stays and the selection grows or shrinks; without it the anchor follows
  // the caret and the selection ends.
  auto move = [&](int to) {
    w.editCursor = std::clamp(to, 0, length);
    if (!shift_Held(mods)) w.editAnchor = w.editCursor;
    else w.editAnchor = anchor;
    return true;
  };
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
      // A selection goes first, whichever of the two keys was pressed. Otherwise, with the caret
      // at 3, Backspace removes character 2 and leaves the caret there, and Delete removes
      // character 3. With nothing to remove the key is still taken, but no change is reported.
      QString changed = text;
      int at = from;
      if (count > 0) changed.remove(from, count);
      else if (key == Qt::Key_Backspace && cursor > 0) changed.remove(at = cursor - 1, 1);
      else if (key == Qt::Key_Delete && cursor < length) changed.remove(at = cursor, 1);
      else return true;
      edit_Edited(w, changed, at);
      return true;
    }
    // Without Shift a selection collapses to the edge on the arrow's side: for characters 2 to 4,
    // Left goes to 2 and Right to 5.
    case Qt::Key_Left: return move(count > 0 && !shift_Held(mods) ? from : cursor - 1);
    case Qt::Key_Right: return move(count > 0 && !shift_Held(mods) ? from + count : cursor + 1);
    case Qt::Key_Home: return move(0);
    case Qt::Key_End: return move(length);
    default: break;
  }
  if (ctrl) {
    if (key == Qt::Key_A) {
      w.editAnchor = 0;
      w.editCursor = length;
    }
    // Copy, cut, paste and undo have no clipboard or history here: taken,
    // as the field takes them.
    return key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V || key == Qt::Key_Z ||
           key == Qt::Key_Y;
  }
  if (typed.isEmpty() || !typed[0].isPrint()) return false;
  // The selection is about to be replaced, so its length is taken off before the comparison, as in
  // edit_Key.
  if (length - count + static_cast<int>(typed.size()) > w.editLimit) {
    // A full field takes no more characters and says so.
    notify_Parent(w, notify::EditMaxText);
    return true;
  }
  QString changed = text;
  changed.replace(from, count, typed);
  edit_Edited(w, changed, from + static_cast<int>(typed.size()));
  return true;
}

bool list_Key(WindowRec& w, int key, const QString& typed) {
  const int count = static_cast<int>(w.items.size());
  // An empty list has nothing to select, yet it takes the up and down arrows and keys that type
  // text.
  if (count == 0) return key != Qt::Key_unknown && (!typed.isEmpty() || key == Qt::Key_Up || key == Qt::Key_Down);
  const int cur = w.curSel;
  int to = -2;
  switch (key) {
    // With no current item, either arrow starts at the first one.
    case Qt::Key_Up: to = cur < 0 ? 0 : cur - 1; break;
    case Qt::Key_Down: to = cur < 0 ? 0 : cur + 1; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = count - 1; break;
    case Qt::Key_PageUp: to = cur - list_Rows(w) + 1; break;
    case Qt::Key_PageDown: to = cur + list_Rows(w) - 1; break;
    default: break;
  }
  if (to != -2) {
    list_UserSelect(w, std::clamp(to, 0, count - 1));
    return true;
  }
  if (typed.isEmpty() || !typed[0].isPrint()) return false;
  // Type to search: the next item that starts with the typed text.
  for (int step = 1; step <= count; ++step) {
    // Starts after the current item, wraps round and ends on that item itself: with 5 items and
    // item 3 current the order is 4, 0, 1, 2, 3. Only the text of this one key is compared;
    // earlier keys are not gathered into a word.
    const int row = ((cur < 0 ? -1 : cur) + step) % count;
    if (QString::fromStdString(w.items[static_cast<std::size_t>(row)]).startsWith(typed, Qt::CaseInsensitive)) {
      list_UserSelect(w, row);
      break;
    }
  }
  return true;
}

void list_Mouse(WindowRec& w, QEvent::Type type, QPoint at) {
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return;
  const int rows = list_Rows(w);
  // The bar is no separate window but the rightmost 16 pixels of the box, there only while the
  // items overflow. In a box 100 wide, x from 84 on scrolls and leaves the selection alone.
  if (list_HasBar(w) && at.x() >= w.client.w - kArrow) {
    // The list's own bar scrolls by items and pages.
    int top = std::clamp(w.topIndex, 0, list_MaxTop(w));
    if (at.y() < kArrow) top -= 1;
    else if (at.y() >= w.client.h - kArrow) top += 1;
    else top += at.y() < w.client.h / 2 ? -rows : rows;
    w.topIndex = std::clamp(top, 0, list_MaxTop(w));
    return;
  }
  if (at.y() < 0 || at.x() < 0 || at.x() >= w.client.w) return;
  // With the top at 4 and items 16 high, y = 40 falls on row 4 + 2 = 6. A point below the last
  // item selects nothing.
  const int row = std::clamp(w.topIndex, 0, list_MaxTop(w)) + at.y() / std::max(w.itemHeight, 1);
  if (row >= static_cast<int>(w.items.size())) return;
  const Hwnd self = w.self;
  list_UserSelect(w, row);
  // The record is looked up again by handle after the selection, so the double click is reported
  // only for a window that still exists. Its message follows the one for a changed selection.
  WindowRec* again = win(self);
  if (again && type == QEvent::MouseButtonDblClick && (again->style & ws::ListNotify))
    post_Notify(self, notify::ListDblClk);
}

bool bar_Vertical(const WindowRec& w) { return (w.style & ws::ScrollBarVert) || w.client.h > w.client.w; }

// Which part of a scroll bar control a point is on, as a scroll code;
// ThumbPosition for the thumb.
WParam bar_Part(const WindowRec& w, QPoint at) {
  const bool vertical = bar_Vertical(w);
  const int length = vertical ? w.client.h : w.client.w;
  const int along = vertical ? at.y() : at.x();
  // In a bar shorter than 32 pixels the two arrows share the length, so they never overlap.
  const int arrow = std::min(kArrow, length / 2);
  if (along < arrow) return sb::LineUp;
  if (along >= length - arrow) return sb::LineDown;
  const BarState& s = w.ctlBar;
  const int range = std::max(s.max - s.min, 0);
  const int page = std::max(1, range / 10);
  const int groove = std::max(length - 2 * arrow, 0);
  // The thumb takes the share of the groove that a page has of range plus page, but at least 16
  // pixels unless the groove is shorter. For a length of 200, range 0..100 and position 50, the
  // groove is 168 and the thumb 16, starting at 16 + 152 * 50 / 100 = 92. Points 16 to 91 then
  // page up and 108 to 183 page down.
  const int thumb = std::min(groove, std::max(kArrow, groove * page / std::max(range + page, 1)));
  const int start = arrow + (range > 0 ? (groove - thumb) * (s.pos - s.min) / range : 0);
  if (along < start) return sb::PageUp;
  if (along >= start + thumb) return sb::PageDown;
  return sb::ThumbPosition;
}

void bar_Mouse(WindowRec& w, QEvent::Type type, QPoint at) {
  const MsgId m = bar_Vertical(w) ? msg::VScroll : msg::HScroll;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    const WParam part = bar_Part(w, at);
    w.pressed = part == sb::ThumbPosition;
    // Arrows and groove report at the press, with the position as recorded; as with the Qt bar, it
    // is the program that moves it. A press on the thumb only sets `pressed`, and its report waits
    // for the release.
    if (!w.pressed && win(w.parent)) post_Message(w.parent, m, part, make_LParam(w.ctlBar.pos, w.self));
  } else if (type == QEvent::MouseButtonRelease && w.pressed) {
    w.pressed = false;
    if (win(w.parent)) post_Message(w.parent, m, sb::ThumbPosition, make_LParam(w.ctlBar.pos, w.self));
  }
}

void button_Mouse(WindowRec& w, QEvent::Type type, QPoint at) {
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    w.pressed = true;
  } else if (type == QEvent::MouseButtonRelease && w.pressed) {
    w.pressed = false;
    // As with a real button, a release outside the button calls the click off. The right and lower
    // edges are exclusive.
    if (at.x() >= 0 && at.y() >= 0 && at.x() < w.client.w && at.y() < w.client.h)
      notify_Parent(w, notify::ButtonClicked);
  }
}

}  // namespace

bool is_EditRecord(const WindowRec& w) { return is_Edit(w); }

void init_ControlRecord(WindowRec& w) {
  // An edit field keeps a length and caret derived from its title, so they are set up here; the
  // other kinds have nothing to derive.
  if (is_Edit(w)) edit_TextSet(w);
}

void control_Input(WindowRec& w, QEvent::Type type, QPoint client, Qt::MouseButton button) {
  // A disabled control ignores the mouse, and control_Key refuses its keys in the same way.
  if (!w.enabled || !w.cls) return;
  switch (w.cls->kind) {
    case ControlKind::Edit:
      // A press puts the caret at the end of the text, wherever the point is, and drops the
      // selection.
      if (type == QEvent::MouseButtonPress) w.editCursor = w.editAnchor = w.editLen;
      break;
    case ControlKind::List: list_Mouse(w, type, client); break;
    case ControlKind::ScrollBar:
      if (button == Qt::LeftButton || type == QEvent::MouseMove) bar_Mouse(w, type, client);
      break;
    case ControlKind::Button:
      if (button == Qt::LeftButton) button_Mouse(w, type, client);
      break;
    default: break;
  }
}

bool control_Key(WindowRec& w, int key, const QString& text, Qt::KeyboardModifiers mods) {
  if (!w.enabled || !w.cls) return false;
  switch (w.cls->kind) {
    case ControlKind::Edit: return edit_TypedKey(w, key, text, mods);
    case ControlKind::List: return list_Key(w, key, text);
    // False leaves the key to the caller: buttons, scroll bars and static text take none.
    default: return false;
  }
}

}  // namespace plat::detail
