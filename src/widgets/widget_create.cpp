// Creation of the controls of module windows and of the picture buttons.
#include "widgets/widget_create.h"

#include <string>

#include "core/choice_files.h"
#include "core/template_parser.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

constexpr std::uint32_t kChildStyle = ws::Child | ws::Visible;

// Converts the rectangle's edges to the position and size create_Window takes; callers that need
// an id other than kWidgetId, or a fixed size, call create_Window directly.
Hwnd create_In(std::string_view cls, std::string_view title, Hwnd parent, const Rect& r, int id = kWidgetId) {
  return create_Window(cls, title, kChildStyle, r.left, r.top, r.width(), r.height(), parent, id);
}

}  // namespace

// The range goes into the window's words after creation, so a start value has to be set after this
// returns, as make_Control does.
Hwnd create_CycleWidget(Hwnd parent, const Rect& r, int lo, int hi) {
  const Hwnd w = create_In("Cycle", "Fluff", parent, r);
  if (w == 0) return 0;
  put_Word(w, spinword::Min, clamp_Word(lo));
  put_Word(w, spinword::Max, clamp_Word(hi));
  return w;
}

Hwnd create_KCycleWidget(Hwnd parent, const Rect& r, std::string_view choices, int count) {
  const Hwnd w = create_In("KCycle", "Fluff", parent, r);
  if (w == 0) return 0;
  set_KCycleChoices(w, choices, count);
  return w;
}

// *recorded is cleared first, so each early return leaves it false. A nonzero window can therefore
// come back with *recorded false, and callers must check both.
Hwnd create_KFCycleWidget(Hwnd parent, const Rect& r, std::string_view fileName, bool* recorded) {
  if (recorded != nullptr) *recorded = false;
  const Hwnd w = create_In("KCycle", "Fluff", parent, r);
  if (w == 0) return 0;
  std::string choices;
  int count = 0;
  // A file that cannot be read has been reported; the window keeps its
  // default choices and takes no part in value exchange.
  if (!load_ChoiceFile(fileName, &choices, &count)) return w;
  // The list is stored before the pointer is tested, so a caller passing null for recorded still
  // gets its choices.
  if (set_KCycleChoices(w, choices, count) && recorded != nullptr) *recorded = true;
  return w;
}

Hwnd create_MusicNoteWidget(Hwnd parent, const Rect& r, int loOctave, int loNote, int hiOctave, int hiNote) {
  const Hwnd w = create_In("MusicNote", "Music", parent, r);
  if (w == 0) return 0;
  // Notes are numbered 12 to the octave: octave 10, note 7 gives 7 + 120 = 127. The LL factor does
  // the sum in 64 bits, so a huge octave reaches clamp_Word without overflowing int.
  put_Word(w, spinword::Min, clamp_Word(loNote + 12LL * loOctave));
  put_Word(w, spinword::Max, clamp_Word(hiNote + 12LL * hiOctave));
  return w;
}

// The orientation travels only as the window title, "H" or "V"; no window word is written for it
// here.
Hwnd create_BandWidget(Hwnd parent, const Rect& r, bool horizontal) {
  return create_In("Band", horizontal ? "H" : "V", parent, r);
}

Hwnd create_SwitchPanelWidget(Hwnd parent, const Rect& r) { return create_In("SwitchPanel", "Switch", parent, r); }

Hwnd create_GraphWidget(Hwnd parent, int x, int y, int width) {
  return create_Window("Drawit", "Graph", kChildStyle, x, y, width, 40, parent, 0);
}

Hwnd create_BmpWidget(Hwnd parent, int x, int y) {
  return create_Window("Bmp", "Bitz", kChildStyle, x, y, 128, 128, parent, kWidgetId);
}

Hwnd create_TextWidget(Hwnd parent, const Rect& r, int limit) {
  const Hwnd w = create_In("Editsky", " ", parent, r);
  if (w == 0) return 0;
  // Word 0 of the Editsky window holds the handle of its inner edit control. The limit is set on
  // that control, and skipped when the handle is no live window.
  const Hwnd edit = word_Handle(w, 0);
  if (is_Window(edit)) edit_SetLimit(edit, limit);
  return w;
}

Hwnd create_LabelWidget(Hwnd parent, const Rect& r) { return create_In("static", "", parent, r); }

// Sets no face itself; show_PortFace chooses one from the port's direction and connection.
Hwnd create_PortIcon(Hwnd workspace, int x, int y, int slot, int portCode) {
  const Hwnd w = create_Window("Iconlet", "Ilet", kChildStyle, x, y, 14, 14, workspace, kIconId);
  if (w == 0) return 0;
  put_Word(w, iconword::First, slot);
  put_Word(w, iconword::Second, portCode);
  return w;
}

Hwnd create_CommandIcon(Hwnd mainWindow, int x, int y, int iconNumber, int command) {
  const Hwnd w = create_Window("Icon", "Ilet", kChildStyle, x, y, 20, 20, mainWindow, kIconId);
  if (w == 0) return 0;
  put_Word(w, iconword::First, iconNumber);
  put_Word(w, iconword::Second, command);
  return w;
}

namespace controls {

// The start range of a note picker: octave 0 note 0 to octave 10 note 7.
constexpr int kNoteLoOctave = 0, kNoteLoNote = 0, kNoteHiOctave = 10, kNoteHiNote = 7;

// Makes the control for one parsed line. The meaning of item.numbers depends on the kind: a Cycle
// reads low, high and start value, a KCycle its choice count, a TextEdit its length limit, a
// NoteWid an optional start note.
Hwnd make_Control(Hwnd parent, const WidgetSpec& item, const Rect& r, bool* recorded) {
  Hwnd w = 0;
  switch (item.kind) {
    case WidgetKind::Cycle:
      w = create_CycleWidget(parent, r, item.numbers[0], item.numbers[1]);
      if (w != 0) set_CycleValue(w, item.numbers[2]);
      break;
    case WidgetKind::KCycle: w = create_KCycleWidget(parent, r, item.text, item.numbers[0]); break;
    // Returns directly because the shared ending would set *recorded to true for any window, even
    // one whose choice file could not be read.
    case WidgetKind::KFCycle: return create_KFCycleWidget(parent, r, item.text, recorded);
    case WidgetKind::Band: w = create_BandWidget(parent, r, item.horizontal); break;
    case WidgetKind::BitPanel: w = create_SwitchPanelWidget(parent, r); break;
    case WidgetKind::NoteWid:
      w = create_MusicNoteWidget(parent, r, kNoteLoOctave, kNoteLoNote, kNoteHiOctave, kNoteHiNote);
      // The picker starts at its own note unless the line names one.
      if (w != 0 && item.hasNumber) set_MusicNoteValue(w, item.numbers[0]);
      break;
    case WidgetKind::TextEdit: w = create_TextWidget(parent, r, item.numbers[0]); break;
    // Only the top left corner of r counts here, as the size is fixed; a Graph also uses the width
    // but not the height.
    case WidgetKind::Bitmap: w = create_BmpWidget(parent, r.left, r.top); break;
    case WidgetKind::Graph: w = create_GraphWidget(parent, r.left, r.top, r.width()); break;
    case WidgetKind::Label: w = create_LabelWidget(parent, r); break;
    // A Region gets no window, so the result is 0 and *recorded is false, just as when creation
    // fails.
    case WidgetKind::Region: break;
  }
  if (recorded != nullptr) *recorded = w != 0;
  return w;
}

void show_PortFace(Hwnd icon, bool input, bool connected) { set_IconFace(icon, port_Face(input, connected)); }

}  // namespace controls

}  // namespace tes
