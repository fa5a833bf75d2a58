/*
 * Brings up the systems beneath the main window and takes them down again. start_System reads the
 * settings, seeds the random numbers, allocates the global blocks, registers the window classes
 * and only then makes the workspace, journal and tables; stop_System ends activity before it
 * destroys modules and frees the blocks. shutDone ties the two together, so that a stop without a
 * completed start does nothing. The MIDI output can be left for the caller to open later through
 * open_SystemMidi.
 */
#include "shell/startup.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/fire_state.h"
#include "engine/random.h"
#include "engine/tables.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "persist/undo_journal.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/bounce.h"
#include "widgets/widget_classes.h"
#include "widgets/workspace.h"

namespace tes {

// True whenever no system is up: before the first start, after a failed one and after a stop.
bool shutDone = true;

namespace {

constexpr int kWorkspaceSize = 500;
// The workspace made without a main window is ours to destroy.
bool ownWorkspace = false;

// Cuts the text to N - 1 characters so that the terminating zero always fits.
template <std::size_t N>
void copy_Text(std::array<char, N>& to, std::string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(to.data(), text.data(), n);
  to[n] = '\0';
}

void read_Browser(const std::string& settings) {
  const std::string markup = plat::profile_String(settings, "embedding", "NetscapeMarkup", "");
  std::string browser;
  // Markup that is present but malformed gives an empty browserPath; the search for xdg-open
  // happens only when the setting is empty.
  if (!markup.empty())
    browser = browser_FromMarkup(markup);
  else
    browser = plat::find_OnPath("xdg-open");
  copy_Text(browserPath, browser);
}

void read_Home(const std::string& settings, const StartOptions& options) {
  if (!options.homeDir.empty()) {
    copy_Text(homeDir, options.homeDir);
    return;
  }
  copy_Text(homeDir, plat::profile_String(settings, "Directories", "Home", plat::data_Dir()));
}

// As a child it starts right of the palette, so paletteW must be set before start_System runs.
// Without a main window it becomes a top-level window that stop_System destroys.
void make_Workspace() {
  const bool child = hWndMain != 0 && plat::is_Window(hWndMain);
  const std::uint32_t style = plat::ws::Visible | plat::ws::Border | plat::ws::HScroll | plat::ws::VScroll |
                              (child ? plat::ws::Child : plat::ws::Overlapped);
  hWndDog = plat::create_Window("DogWin", "dogwin", style, child ? paletteW : 0, 0, kWorkspaceSize, kWorkspaceSize,
                                child ? hWndMain : 0, 0);
  ownWorkspace = hWndDog != 0 && !child;
}

}  // namespace

void open_SystemMidi(const StartOptions& options) {
  if (options.midiOutput.empty())
    open_MidiOutput();
  else
    open_MidiOutputAs(options.midiOutput);
}

// Takes the third comma-separated field, cut to 127 characters: "a,b,web,c" gives "web", and so
// does "a,b,web". Fewer than two commas, or a first byte outside 32 to 127, gives an empty string.
std::string browser_FromMarkup(std::string_view value) {
  if (value.empty()) return {};
  const auto first = static_cast<unsigned char>(value.front());
  if (first < 32 || first > 127) return {};
  const std::size_t comma1 = value.find(',');
  const std::size_t comma2 = comma1 == std::string_view::npos ? comma1 : value.find(',', comma1 + 1);
  if (comma2 == std::string_view::npos) return {};
  std::string_view rest = value.substr(comma2 + 1);
  rest = rest.substr(0, rest.find(','));
  return std::string(rest.substr(0, 127));
}

int start_System(const StartOptions& options) {
  // Undo snapshots of a killed program would stay forever otherwise.
  plat::remove_DeadPrivateDirs();
  const std::string settings = plat::settings_Path();
  read_Browser(settings);
  read_Home(settings, options);
  // Without a given seed, the low 16 bits of the clock's seconds serve.
  seed_Random(options.seed ? *options.seed : static_cast<std::uint16_t>(plat::time_Seconds()));

  if (init_GlobalBlocks() != 0) {
    // stop_System would return at once here, since shutDone is still true, so whatever was
    // allocated is freed on the spot.
    free_GlobalBlocks();
    showError("Out of memory!");
    return 1;
  }
  register_WidgetClasses();
  register_WorkspaceClasses();
  reset_WorkspaceState();
  setTempo(60);
  autoColor = 1;
  make_Workspace();

  undo_Reset();
  netModified = false;
  build_Tables();
  selCount = 0;
  selFlash = 0;
  if (!options.deferMidi) open_SystemMidi(options);
  shutDone = false;
  return 0;
}

void stop_System() {
  if (shutDone) return;
  // A bounce that is rendering ends first, so its files are whole.
  bounce_Join();
  fireState.stopFlag = 1;
  // Keeps the main timer from posting another fire for continuous firing.
  fireState.contFire = 0;
  undo_SetOff(true);
  midiState.midiOpen = false;
  close_MidiOutput();
  undo_DeleteFiles();
  // A shutdown reached from inside a playback wait: the playback ends at its
  // next check of stopFlag without touching the list again, and the modules
  // must go now, which destroy_Module refuses while `playing` is set.
  playing = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    // A type of -1 marks a free slot, which has nothing to destroy.
    if (moduleStore != nullptr && module(slot).t != -1) destroy_Module(slot);
  }
  reset_ModuleLifecycle();
  if (ownWorkspace && plat::is_Window(hWndDog)) plat::destroy_Window(hWndDog);
  if (ownWorkspace) hWndDog = 0;
  ownWorkspace = false;
  release_WidgetClasses();
  free_GlobalBlocks();
  eventListBytes = 0;
  plat::remove_PrivateDir();
  // Set last, so it does not stop a nested call during the teardown; shutdown_Main covers that
  // case with its own shuttingDown flag.
  shutDone = true;
}

}  // namespace tes
