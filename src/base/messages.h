// Message boxes, status lines, the window title and the message trace.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace tes {

extern std::int16_t statusY;
extern bool netModified;
extern bool debugTrace;

void showError(std::string_view text);
void showError(std::string_view text, int n);  // "%s:%d"
void showMessage(std::string_view text);
bool askYesNo(std::string_view question);  // true = Yes
void statusLine(std::string_view text);
void statusLine(std::string_view text, int a);
void statusLine(std::string_view text, int a, int b);
void statusLine(std::string_view text, int a, int b, int c);
void statusPart(std::string_view text);
void markModified();
void setNetTitle();
// The main window's title as given, repainted; nothing without a main window.
void showTitle(std::string_view title);
// The main window's outer size; nothing without a main window.
void sizeMainWindow(int outerW, int outerH);
void traceMessage(std::string_view tag, plat::MsgId m, plat::WParam w, plat::LParam l);

// Every message box and status line, for the batch runner: called with the
// text after it was shown.
using MessageObserver = void (*)(std::string_view kind, std::string_view text);
void set_MessageObserver(MessageObserver observer);

}  // namespace tes
