// Message boxes, modal dialogs and the file dialogs.
//
// Headless (see app.h), nothing is shown: every box and dialog takes the next
// scripted answer (or its default) and is written to a log that tests and the
// batch runner read.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat {

enum class BoxIcon { None, Stop, Information, Question, Exclamation };
enum class BoxButtons { Ok, YesNo, OkCancel, YesNoCancel };

// Task-modal: the program's other windows take no input while it shows.
// Returns id::Ok, id::Cancel, id::Yes or id::No. Headless default: the first
// button (Ok or Yes).
int message_Box(Hwnd owner, std::string_view text, std::string_view caption, BoxIcon icon,
                BoxButtons buttons);

// ---- modal dialogs built from controls ---------------------------------

struct DialogItem {
  std::string_view className;  // "static", "edit", "button", "listbox" or a registered class
  std::string text;
  std::uint32_t style = 0;
  int x = 0, y = 0, w = 0, h = 0;  // pixels in the dialog's client area
  int id = 0;
};

struct DialogSpec {
  std::string title;
  int w = 0, h = 0;  // client size
  std::vector<DialogItem> items;
};

struct DialogResult {
  int button = 0;                    // id of the button that ended it (id::Ok, id::Cancel, ...)
  std::map<int, std::string> texts;  // text of every edit item, by id
};

// Buttons with ids id::Ok and id::Cancel end the dialog; Enter presses Ok
// and Escape presses Cancel.
DialogResult run_Dialog(Hwnd owner, const DialogSpec& form);

// ---- file dialogs ------------------------------------------------------

struct FileFilter {
  std::string description;  // "Network Files (*.net)"
  std::string pattern;      // "*.net"
};

struct FileDialogSpec {
  bool save = false;
  std::string title;
  std::vector<FileFilter> filters;
  int filterIndex = 1;      // 1-based
  std::string defaultExt;
  bool fileMustExist = false;
  bool pathMustExist = false;
  bool overwritePrompt = false;
  bool hideReadOnly = false;
};

// path holds the initial name and receives the chosen full path. Returns 1
// when a file was chosen, 0 when cancelled or failed; file_DialogError()
// then tells which (0 = cancelled).
int file_Dialog(Hwnd owner, const FileDialogSpec& form, std::string& path);
long file_DialogError();

// ---- headless answers and the log --------------------------------------

struct ShownDialog {
  std::string kind;     // "box", "dialog", "file"
  std::string caption;  // box caption, dialog or file dialog title
  std::string text;     // box text
  int answer = 0;
};

// Answers are taken in order, one per box or dialog, of any kind.
void script_BoxAnswer(int answer);
void script_DialogAnswer(DialogResult result);
void script_FileAnswer(std::optional<std::string> path);  // nullopt = cancel
void clear_Scripts();
const std::vector<ShownDialog>& shown_Dialogs();
void clear_ShownDialogs();
// Called for every box and dialog shown headless (the batch runner prints
// them).
void set_DialogObserver(std::function<void(const ShownDialog&)> observer);

}  // namespace plat
