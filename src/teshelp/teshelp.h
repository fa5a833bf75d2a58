// teshelp: a small window that shows one help topic or one text file.
//
// The command line is either a file name (it holds a ".") shown whole, or a
// topic key looked up in the help file <home>/help/tqf4.htm, where a topic
// starts at the line holding "(key)" and ends before the next line holding
// "<hr>". Space scrolls, q closes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace tes::teshelp {

// The program's name, also its window class and first title (at most 10
// bytes).
inline constexpr std::string_view productName = "teshelp";
// The class of Hed: many lines of static text.
inline constexpr std::string_view textViewClass = "TesHelpText";

inline constexpr int initialWidth = 275;
inline constexpr int initialHeight = 150;
inline constexpr std::size_t topicBufferSize = 4096;
inline constexpr std::size_t fileTextLimit = 8192;  // plus 1024 of room for the line ends
// The text is appended after the first 40 bytes of the header: its key line
// and one empty line.
inline constexpr std::size_t headerLength = 40;

// The command line. One too long for it is shown cut but never used as a
// file name or key: the cut text could name another file.
extern std::array<char, 1024> modFname;
extern bool modFnameCut;
extern std::array<char, 256> viewerHomeDir;  // where help/tqf4.htm lives
extern std::array<char, 11> className;
extern plat::Hwnd hWndMain;
extern plat::Hwnd Hed;           // the text control
extern std::int16_t numLines;    // lines shown + 3: height and scroll step of Hed
extern std::int16_t xClient, yClient;
extern std::int16_t yOff, yDir;  // scroll offset in pixels and direction

// Start-up: copies the command line, registers the class once, creates and
// shows the window. False when the window cannot be made.
bool Initteshelp(std::string_view cmdLine, bool show);
bool InitteshelpFirst();
void InitteshelpAdded();
bool InitteshelpEvery(bool show);
void Closeteshelp();
bool register_TextView();
// Initteshelp, then the message loop; returns the exit code.
int run_Teshelp(std::string_view cmdLine, bool show);

plat::Result TESHELPWNDPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);

// Fill Hed from the help topic or the text file named by modFname.
void loadit();
void loadfile();

// Error box owned by the main window.
void tessa_err(std::string_view text);
void tessa_errint(std::string_view text, int n);

// Back to the values before start-up (a fresh viewer; tests).
void reset_Viewer();

}  // namespace tes::teshelp
