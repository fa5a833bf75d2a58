// Message boxes, modal dialogs and the file dialogs. Headless, nothing is
// shown: scripted answers (or the defaults) are taken and logged.
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <deque>
#include <variant>

#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/qt_bridge.h"

namespace plat {
namespace detail {

namespace {

using Answer = std::variant<int, DialogResult, std::optional<std::string>>;

// Holds what the calls in this file share. scripts is one first-in, first-out queue for boxes,
// dialogs and file dialogs alike, so an answer goes to whichever of them is called next, even when
// its type was meant for another kind. shown gains an entry from each call in both modes and is
// emptied by clear_ShownDialogs or dialogs_Shutdown.
struct DialogState {
  std::deque<Answer> scripts;
  std::vector<ShownDialog> shown;
  std::function<void(const ShownDialog&)> observer;
  long fileError = 0;
};

DialogState& ds() {
  static DialogState s;
  return s;
}

// The answer leaves the queue even when the caller then finds that it cannot use its type. An
// empty queue gives nullopt, which differs from a scripted cancel: that is an Answer holding an
// empty path. The value is moved out first because pop_front destroys the element.
std::optional<Answer> next_Script() {
  if (ds().scripts.empty()) return std::nullopt;
  Answer a = std::move(ds().scripts.front());
  ds().scripts.pop_front();
  return a;
}

// The entry is stored before the observer runs, so an observer that reads shown_Dialogs finds it
// there. The observer gets this function's own entry and not the element in the vector, which
// would move if the observer opened another box.
void log_Shown(ShownDialog entry, bool headless) {
  ds().shown.push_back(entry);
  if (headless && ds().observer) ds().observer(entry);
}

int default_Answer(BoxButtons buttons) {
  return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? id::Yes : id::Ok;
}

// Turns an answer of any type into a button id. Ids are passed on without comparing them with the
// buttons of the box. A scripted path counts as accepting, so it gives Yes for a YesNo box, and an
// empty path gives Cancel.
int box_From(const Answer& a, BoxButtons buttons) {
  if (const int* v = std::get_if<int>(&a)) return *v;
  if (const DialogResult* r = std::get_if<DialogResult>(&a)) return r->button;
  const auto& file = std::get<std::optional<std::string>>(a);
  return file ? default_Answer(buttons) : id::Cancel;
}

// Climbs from a control to the top-level window around it, whose frame becomes the Qt parent. If
// the chain ends without one, the result is null and the dialog has no parent.
QWidget* owner_Widget(Hwnd owner) {
  WindowRec* w = win(owner);
  while (w && !w->topLevel) w = win(w->parent);
  return w ? w->frame : nullptr;
}

// The length is passed because a string_view need not end in a zero byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

int show_Box(Hwnd owner, std::string_view text, std::string_view caption, BoxIcon icon,
             BoxButtons buttons) {
  QMessageBox::Icon qi = QMessageBox::NoIcon;
  switch (icon) {
    case BoxIcon::Stop: qi = QMessageBox::Critical; break;
    case BoxIcon::Information: qi = QMessageBox::Information; break;
    case BoxIcon::Question: qi = QMessageBox::Question; break;
    case BoxIcon::Exclamation: qi = QMessageBox::Warning; break;
    default: break;
  }
  QMessageBox::StandardButtons qb = QMessageBox::Ok;
  switch (buttons) {
    case BoxButtons::Ok: qb = QMessageBox::Ok; break;
    case BoxButtons::YesNo: qb = QMessageBox::Yes | QMessageBox::No; break;
    case BoxButtons::OkCancel: qb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case BoxButtons::YesNoCancel: qb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
  }
  QMessageBox box(qi, q(caption), q(text), qb, owner_Widget(owner));
  // Blocks the program's other windows as well, which a modality tied to the parent would not do
  // when owner_Widget gives null.
  box.setWindowModality(Qt::ApplicationModal);
  switch (box.exec()) {
    case QMessageBox::Yes: return id::Yes;
    case QMessageBox::No: return id::No;
    case QMessageBox::Cancel: return id::Cancel;
    case QMessageBox::Ok: return id::Ok;
    default:
      // Closed without a button: Cancel where there is one, else the first.
      return buttons == BoxButtons::OkCancel || buttons == BoxButtons::YesNoCancel ? id::Cancel
             : buttons == BoxButtons::YesNo                                        ? id::No
                                                                                   : id::Ok;
  }
}

// Gives a headless result the same keys as show_Dialog collects. If two edit items share an id,
// the later one wins in both.
std::map<int, std::string> initial_Texts(const DialogSpec& form) {
  std::map<int, std::string> texts;
  for (const DialogItem& item : form.items)
    if (to_Lower(item.className) == "edit") texts[item.id] = item.text;
  return texts;
}

// The button handlers write to result by reference, which works because they run inside exec while
// it is still alive. The widgets belong to dlg, so the pointers in edits hold until this function
// returns.
DialogResult show_Dialog(Hwnd owner, const DialogSpec& form) {
  QDialog dlg(owner_Widget(owner));
  dlg.setWindowTitle(QString::fromStdString(form.title));
  dlg.setFixedSize(std::max(form.w, 1), std::max(form.h, 1));
  dlg.setWindowModality(Qt::ApplicationModal);
  DialogResult result;
  result.button = id::Cancel;
  std::map<int, QLineEdit*> edits;
  for (const DialogItem& item : form.items) {
    const std::string kind = to_Lower(item.className);
    const QString text = QString::fromStdString(item.text);
    QWidget* widget = nullptr;
    if (kind == "static") {
      auto* label = new QLabel(text, &dlg);
      // Without this Qt could take text that looks like markup for rich text.
      label->setTextFormat(Qt::PlainText);
      widget = label;
    } else if (kind == "edit") {
      auto* e = new QLineEdit(text, &dlg);
      edits[item.id] = e;
      widget = e;
    } else if (kind == "listbox") {
      widget = new QListWidget(&dlg);
    } else {
      // Push buttons, and registered classes shown as plain buttons.
      auto* b = new QPushButton(text, &dlg);
      // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would then
      // take Enter away from the Ok button.
      b->setAutoDefault(false);
      // Buttons with ids other than Ok and Cancel get no handler, so a click on them leaves the
      // dialog open.
      const int bid = item.id;
      if (bid == id::Ok) {
        b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &result] {
          result.button = id::Ok;
          dlg.accept();
        });
      } else if (bid == id::Cancel) {
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &result] {
          result.button = id::Cancel;
          dlg.reject();
        });
      }
      widget = b;
    }
    widget->setGeometry(item.x, item.y, std::max(item.w, 1), std::max(item.h, 1));
  }
  // Enter presses Ok even without an Ok button having the focus.
  QObject::connect(&dlg, &QDialog::accepted, &dlg, [&result] {
    if (result.button != id::Cancel) return;
    result.button = id::Ok;
  });
  const int code = dlg.exec();
  // Covers Escape and closing the frame too, where no button handler has run.
  if (code == QDialog::Rejected) result.button = id::Cancel;
  // The texts are read after a cancel as well, so the caller has to look at button before using
  // them.
  for (const auto& [eid, e] : edits) result.texts[eid] = e->text().toStdString();
  return result;
}

// Qt reads the patterns from the parentheses, separated by spaces. "Network Files (*.net)" is cut
// at index 14 and trimmed, then gets " (*.net)" from the pattern; "*.a;*.b" becomes "*.a *.b".
QString qt_Filter(const FileFilter& f) {
  QString pattern = QString::fromStdString(f.pattern);
  if (pattern == "*.*") pattern = "*";
  pattern.replace(';', ' ');
  QString desc = QString::fromStdString(f.description);
  const int paren = static_cast<int>(desc.indexOf('('));
  if (paren >= 0) desc = desc.left(paren).trimmed();
  return desc + " (" + pattern + ")";
}

// path is written only when a file was chosen, so after a cancel it still holds the initial name.
int show_FileDialog(Hwnd owner, const FileDialogSpec& form, std::string& path) {
  QFileDialog dlg(owner_Widget(owner), QString::fromStdString(form.title));
  dlg.setAcceptMode(form.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(!form.save && form.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters;
  for (const FileFilter& f : form.filters) filters << qt_Filter(f);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // Turns the 1-based index into a list position: with three filters, 0 gives position 0 and 7
    // gives position 2. The list must not be empty here, as clamp needs its upper bound to be at
    // least 1.
    const int index = std::clamp(form.filterIndex, 1, static_cast<int>(filters.size())) - 1;
    dlg.selectNameFilter(filters[index]);
  }
  if (!form.defaultExt.empty() && form.defaultExt != "*")
    dlg.setDefaultSuffix(QString::fromStdString(form.defaultExt));
  // Qt asks before overwriting by default, so only the opposite wish needs an option.
  if (!form.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (form.hideReadOnly) dlg.setOption(QFileDialog::ReadOnly, false);
  if (!path.empty()) dlg.selectFile(QString::fromStdString(path));
  dlg.setWindowModality(Qt::ApplicationModal);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return 0;
  path = dlg.selectedFiles().front().toStdString();
  return 1;
}

}  // namespace

// Drops the observer along with the scripts and the log.
void dialogs_Shutdown() { ds() = DialogState{}; }

}  // namespace detail

using namespace detail;

int message_Box(Hwnd owner, std::string_view text, std::string_view caption, BoxIcon icon,
                BoxButtons buttons) {
  const bool headless = is_Headless();
  int answer = 0;
  if (headless) {
    const std::optional<Answer> a = next_Script();
    answer = a ? box_From(*a, buttons) : default_Answer(buttons);
  } else {
    answer = show_Box(owner, text, caption, icon, buttons);
  }
  log_Shown(ShownDialog{"box", std::string(caption), std::string(text), answer}, headless);
  return answer;
}

DialogResult run_Dialog(Hwnd owner, const DialogSpec& form) {
  const bool headless = is_Headless();
  DialogResult result;
  if (headless) {
    // Starts as a cancelled dialog with untouched fields. With no script it stays so, unlike
    // message_Box, whose default accepts.
    result.button = id::Cancel;
    result.texts = initial_Texts(form);
    if (const std::optional<Answer> a = next_Script()) {
      if (const DialogResult* r = std::get_if<DialogResult>(&*a)) {
        result.button = r->button;
        // Only the ids named in the script are replaced. With fields 1 and 2 and a script for 2,
        // field 1 keeps its initial text.
        for (const auto& [k, v] : r->texts) result.texts[k] = v;
      } else if (const int* v = std::get_if<int>(&*a)) {
        result.button = *v;
      }
    }
  } else {
    result = show_Dialog(owner, form);
  }
  log_Shown(ShownDialog{"dialog", form.title, std::string(), result.button}, headless);
  return result;
}

int file_Dialog(Hwnd owner, const FileDialogSpec& form, std::string& path) {
  const bool headless = is_Headless();
  ds().fileError = 0;
  int answer = 0;
  if (headless) {
    if (const std::optional<Answer> a = next_Script()) {
      // Two levels are tested: file is null when the answer has another type, and *file is empty
      // for a scripted cancel. That cancel fails the next test too, so the answer stays 0.
      if (const auto* file = std::get_if<std::optional<std::string>>(&*a); file && *file) {
        path = **file;
        answer = 1;
      } else if (const int* v = std::get_if<int>(&*a); v && (*v == id::Ok || *v == id::Yes)) {
        answer = 1;  // keeps the initial name
      }
    }
  } else {
    answer = show_FileDialog(owner, form, path);
  }
  // The path goes into the text field of the entry; after a cancel that is the initial name.
  log_Shown(ShownDialog{"file", form.title, path, answer}, headless);
  return answer;
}

long file_DialogError() { return ds().fileError; }

void script_BoxAnswer(int answer) { ds().scripts.emplace_back(answer); }
void script_DialogAnswer(DialogResult result) { ds().scripts.emplace_back(std::move(result)); }
void script_FileAnswer(std::optional<std::string> path) { ds().scripts.emplace_back(std::move(path)); }
void clear_Scripts() { ds().scripts.clear(); }
// The reference is to the live log, so references to its elements can become invalid when the next
// box or dialog is logged.
const std::vector<ShownDialog>& shown_Dialogs() { return ds().shown; }
void clear_ShownDialogs() { ds().shown.clear(); }
void set_DialogObserver(std::function<void(const ShownDialog&)> observer) {
  ds().observer = std::move(observer);
}

}  // namespace plat
