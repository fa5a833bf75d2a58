/*
 * Callbacks registered with the platform and message layers turn dialogs, status texts and program
 * starts into labelled lines on standard error, and append a shorter entry for each to the record
 * that run_Messages returns. Printing can be held back in a buffer, while recording goes on
 * regardless.
 */
#include "batch/batch_log.h"

#include <cstdio>

#include "base/messages.h"
#include "platform/dialogs.h"
#include "platform/system.h"

namespace tes::batch {

namespace {

std::vector<std::string> messages;
bool held = false;
std::string heldLines;

// Lines after the first of a multi-line text are indented under it.
void print_Line(std::string_view label, std::string_view text) {
  std::string line = "tesbatch: ";
  line += label;
  line += ": ";
  for (char c : text) {
    line += c;
    if (c == '\n') line += "    ";
  }
  line += '\n';
  if (held)
    heldLines += line;
  else
    std::fputs(line.c_str(), stderr);
}

// A box is labelled by its caption alone, other dialogs by kind and caption. The record keeps a
// box's text, but only kind and caption for the others.
void on_Dialog(const plat::ShownDialog& d) {
  const std::string label = d.kind == "box" ? d.caption : d.kind + " " + d.caption;
  print_Line(label, d.text);
  messages.push_back(d.kind == "box" ? d.text : d.kind + ": " + d.caption);
}

// Boxes reach the dialog observer too; only status lines are taken here.
void on_Message(std::string_view kind, std::string_view text) {
  if (kind != "status") return;
  print_Line("status", text);
  messages.emplace_back(text);
}

void on_Start(const std::string& program, const std::vector<std::string>& args) {
  std::string command = program;
  for (const std::string& a : args) command += " " + a;
  print_Line("not started", command);
  messages.push_back("start: " + command);
}

}  // namespace

void observe_Run() {
  plat::set_DialogObserver(on_Dialog);
  set_MessageObserver(on_Message);
  plat::set_StartObserver(on_Start);
}

void end_Observing() {
  plat::set_DialogObserver(nullptr);
  set_MessageObserver(nullptr);
  plat::set_StartObserver(nullptr);
}

const std::vector<std::string>& run_Messages() { return messages; }

void clear_RunMessages() { messages.clear(); }

void hold_Printing() { held = true; }

// The buffer is emptied even when its lines are dropped, so that the next hold starts with none of
// them.
void release_Printing(bool print) {
  held = false;
  if (print) std::fputs(heldLines.c_str(), stderr);
  heldLines.clear();
}

// Goes straight to standard error, even during a hold.
void say(std::string_view text) {
  std::string line = "tesbatch: ";
  line += text;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

}  // namespace tes::batch
