// Builds the example networks with the program's own module creation,
// connections, control values and network writer, and writes them to the
// folder named on the command line (the examples folder itself by default).
// Given a second folder, it also writes the starter network tessar.net
// there (the shipped data folder).
//
//   make_examples [FOLDER [DATA_FOLDER]]
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "base/shell_state.h"
#include "core/catalogue.h"
#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "persist/network_file.h"
#include "platform/app.h"
#include "platform/system.h"
#include "shell/startup.h"
#include "widgets/value_exchange.h"

namespace {

// The main window the examples are laid out for.
constexpr int kClientW = 1000;
constexpr int kClientH = 700;

// A control value: its index in the module's ten values, and the value.
using Value = std::pair<int, std::int32_t>;

bool failed = false;

void fail(const std::string& what) {
  std::fprintf(stderr, "make_examples: %s\n", what.c_str());
  failed = true;
}

// A module of the named type whose window has its bottom-left corner at
// (x, bottom), with the given control values (the others keep their
// defaults).
int add(std::string_view typeName, int x, int bottom, std::initializer_list<Value> values = {}) {
  const int type = tes::type_OfName(typeName);
  if (type < 0 || tes::type_Name(type) != typeName) {
    fail("no module type " + std::string(typeName));
    return -1;
  }
  const int slot = tes::create_Module(x, bottom - 85, type, 1);
  if (slot < 0) {
    fail("cannot create " + std::string(typeName));
    return -1;
  }
  std::array<std::int32_t, tes::kValueSlots> v = tes::module(slot).wvals;
  for (const Value& value : values) v[value.first] = value.second;
  tes::apply_Values(slot, v);
  return slot;
}

void link(int from, int output, int to, int input) {
  if (from < 0 || to < 0 || tes::connect_Port(from, output, to, input) != 0)
    fail("cannot connect " + std::to_string(from) + ":" + std::to_string(output) + " to " + std::to_string(to) +
         ":" + std::to_string(input));
}

// The text of the module's first text field.
void set_Text(int slot, std::string_view text) {
  if (slot < 0) return;
  for (plat::Hwnd w : tes::module(slot).wids) {
    if (w != 0 && tes::widget_Letter(w) == 'e') {
      tes::set_WidgetText(w, text);
      return;
    }
  }
  fail("module " + std::to_string(slot) + " has no text field");
}

void clear_Network() {
  for (int slot = 0; slot < tes::kSlots; ++slot) {
    if (tes::module(slot).t != -1) tes::destroy_Module(slot);
  }
}

// Bit panel values: bit 31 is step 0 of a 32-step pattern.
constexpr std::int32_t steps(std::initializer_list<int> on) {
  std::uint32_t bits = 0;
  for (int s : on) bits |= 1u << (31 - s);
  return static_cast<std::int32_t>(bits);
}

// Choice positions in the shipped list files.
constexpr int kEighth = 1;     // beatvalz.asc: 1/2 beat
constexpr int kSixteenth = 2;  // 1/4 beat
constexpr int kQuarter = 0;    // 1 beat
constexpr int kMajor = 0;         // keyinton.asc
constexpr int kNaturalMinor = 2;
constexpr int kDorian = 3;
constexpr int kPhrygian = 7;
constexpr int kPanPot = 4;     // controller choices of ToMidi>>
// Key's Note choices of ToKey: AA A# B C C# D D# E F F# G G#.
constexpr int kKeyA = 0;
constexpr int kKeyC = 3;
constexpr int kKeyD = 5;
constexpr int kKeyE = 7;
// gen_midi.asc: position = program + 1.
constexpr int patch(int program) { return program + 1; }
// NoteWid values are note numbers less 24.
constexpr int note(int number) { return number - 24; }

// A melody fitted to A minor: smooth noise mapped onto two octaves of the
// scale, thinned to 64 eighth notes, with a swell of velocities from a sine,
// on a vibraphone at 96 beats per minute (about 20 s).
void make_Melody() {
  add("Tempo", 20, 80, {{0, 96}});
  add("GMPatch", 20, 170, {{0, patch(11)}, {1, 1}});
  const int noise = add("Noise", 20, 330, {{1, 5}, {2, 4711}});
  const int sine = add("Sine", 20, 500, {{1, 3}});
  const int key = add("ToKey", 230, 330,
                      {{0, kNaturalMinor}, {1, kKeyA}, {2, 0}, {3, note(57)}, {4, note(84)}});
  const int loud = add("IScaleY", 230, 500, {{0, 150}, {1, 250}});
  const int fit = add("FitX", 440, 420, {{0, 64}});
  const int play = add("ToMidi>>", 640, 460,
                       {{0, 100}, {1, 1}, {2, kEighth}, {3, 5}, {4, 85}, {5, 0}, {6, kPanPot}});
  link(noise, 0, key, 0);
  link(sine, 0, loud, 0);
  link(key, 0, fit, 0);
  link(loud, 0, fit, 1);
  link(fit, 0, play, 0);
  link(fit, 1, play, 1);
}

// A drum pattern: two Percussion modules give kick, snare, closed and open
// hi-hat as 32 sixteenth steps, repeated six times on the drum channel at
// 112 beats per minute (about 26 s).
void make_Drums() {
  add("Tempo", 20, 80, {{0, 112}});
  constexpr int kKick = 12, kSnare = 14, kClosedHat = 18, kOpenHat = 22;
  const int low = add("Percussion", 20, 260,
                      {{0, 1},
                       {1, steps({0, 6, 8, 16, 19, 22, 24})},
                       {2, kKick},
                       {3, steps({4, 12, 20, 28, 30})},
                       {4, kSnare}});
  const int high = add("Percussion", 20, 470,
                       {{0, 1},
                        {1, steps({0, 2, 4, 6, 8, 10, 12, 16, 18, 20, 22, 24, 26, 28})},
                        {2, kClosedHat},
                        {3, steps({14, 30})},
                        {4, kOpenHat}});
  const int again = add("Repeat", 250, 360, {{0, 6}});
  const int play = add("ToMidiX4", 450, 380, {{0, 10}, {1, kSixteenth}, {2, 1}, {3, 40}});
  link(low, 0, again, 0);
  link(low, 1, again, 1);
  link(high, 0, again, 2);
  link(high, 1, again, 3);
  for (int k = 0; k < 4; ++k) link(again, k, play, k);
}

// Three layers in D dorian at 84 beats per minute (about 23 s): a pad on
// channel 1 (slurred quarter notes from a slow sine), a bass on channel 2
// (quarter notes from a saw), and a lead on channel 3 (eighth notes from
// noise with rests) whose pan follows a controller stream.
void make_Layers() {
  add("Tempo", 20, 80, {{0, 84}});
  const int patches = add("MultiPatch", 20, 150);
  set_Text(patches, "90 34 12");
  const int slow = add("Sine", 20, 280, {{1, 1}});
  const int saw = add("Saw", 20, 405, {{1, 4}});
  const int noise = add("Noise", 20, 530, {{1, 6}, {2, 1234}});
  const int pan = add("Sine", 20, 655, {{1, 2}});
  const int padKey = add("ToKey", 230, 290,
                         {{0, kDorian}, {1, kKeyD}, {2, 1}, {3, note(57)}, {4, note(69)}});
  const int bassKey = add("ToKey", 230, 420,
                          {{0, kDorian}, {1, kKeyD}, {2, 1}, {3, note(38)}, {4, note(55)}});
  const int leadKey = add("ToKey", 230, 550,
                          {{0, kDorian}, {1, kKeyD}, {2, 0}, {3, note(62)}, {4, note(86)}});
  const int fitSlow = add("FitX", 440, 340, {{0, 32}});
  const int fitLead = add("FitX", 440, 600, {{0, 64}});
  const int rests = add("RandBlanks", 640, 560, {{0, 6}, {1, 77}, {2, 1}});
  const int pad = add("ToMidi0>", 840, 240, {{0, kQuarter}, {1, 1}, {2, 100}});
  const int bass = add("ToMidi1>", 840, 400, {{0, kQuarter}, {1, 1}, {2, 70}});
  const int lead = add("ToMidi>>", 840, 630,
                       {{0, 80}, {1, 3}, {2, kEighth}, {3, 1}, {4, 95}, {5, 1}, {6, kPanPot}});
  link(slow, 0, padKey, 0);
  link(saw, 0, bassKey, 0);
  link(noise, 0, leadKey, 0);
  link(padKey, 0, fitSlow, 0);
  link(bassKey, 0, fitSlow, 1);
  link(fitSlow, 0, pad, 0);
  link(fitSlow, 1, bass, 0);
  link(leadKey, 0, fitLead, 0);
  link(pan, 0, fitLead, 1);
  link(fitLead, 0, rests, 0);
  link(rests, 0, lead, 0);
  link(fitLead, 1, lead, 2);
}

// A fractal read as music: the row and the column of a Mandelbrot picture
// through the picked point become a harp line in E phrygian (eighth notes)
// and a bass under it (quarter notes) at 100 beats per minute (about 19 s).
void make_Fractal() {
  add("Tempo", 20, 80, {{0, 100}});
  const int patches = add("MultiPatch", 20, 150);
  set_Text(patches, "47 33");
  const int world = add("Fractals", 20, 450,
                        {{0, 0}, {1, 0}, {2, 64}, {3, 20}, {4, 0}, {5, 30}, {6, -1000}, {7, -1000}, {8, 1}});
  const int upper = add("ToKey", 230, 300,
                        {{0, kPhrygian}, {1, kKeyE}, {2, 0}, {3, note(52)}, {4, note(88)}});
  const int lower = add("ToKey", 230, 480,
                        {{0, kPhrygian}, {1, kKeyE}, {2, 0}, {3, note(28)}, {4, note(52)}});
  const int fit = add("FitX", 440, 400, {{0, 64}});
  const int shortBass = add("IClipX", 640, 520, {{0, 0}, {1, 32}});
  const int harp = add("ToMidi>>", 840, 380,
                       {{0, 85}, {1, 1}, {2, kEighth}, {3, 1}, {4, 90}, {5, 0}, {6, kPanPot}});
  const int bass = add("ToMidi1>", 840, 560, {{0, kQuarter}, {1, 1}, {2, 95}});
  link(world, 0, upper, 0);
  link(world, 1, lower, 0);
  link(upper, 0, fit, 0);
  link(lower, 0, fit, 1);
  link(fit, 0, harp, 0);
  link(fit, 1, shortBass, 0);
  link(shortBass, 0, bass, 0);
}

// The starter network loaded when the program starts without a network of
// its own: a music box playing one sine wave through C major, up and down
// in 32 eighth notes at 100 beats per minute (about 10 s), and notes on
// how to play it and go on.
void make_Starter() {
  constexpr std::string_view kHints[] = {
      "Right-click or Space: play it",
      "Click the list: add a module",
      "Click two ports: connect them",
  };
  int bottom = 60;
  for (const std::string_view text : kHints) {
    set_Text(add("Comments", 20, bottom), text);
    bottom += 40;
  }
  add("Tempo", 330, 60, {{0, 100}});
  add("GMPatch", 330, 130, {{0, patch(10)}, {1, 1}});
  const int sine = add("Sine", 20, 330, {{1, 1}});
  const int swell = add("Sine", 20, 470, {{1, 2}});
  const int key = add("ToKey", 230, 330, {{0, kMajor}, {1, kKeyC}, {2, 1}, {3, note(48)}, {4, note(88)}});
  const int loud = add("IScaleY", 230, 470, {{0, 160}, {1, 240}});
  const int fit = add("FitX", 440, 400, {{0, 32}});
  const int play = add("ToMidi>>", 640, 430,
                       {{0, 90}, {1, 1}, {2, kEighth}, {3, 5}, {4, 95}, {5, 0}, {6, kPanPot}});
  link(sine, 0, key, 0);
  link(swell, 0, loud, 0);
  link(key, 0, fit, 0);
  link(loud, 0, fit, 1);
  link(fit, 0, play, 0);
  link(fit, 1, play, 1);
}

struct Example {
  const char* file;
  void (*make)();
};

constexpr Example kExamples[] = {
    {"01-melody.net", make_Melody},
    {"02-drums.net", make_Drums},
    {"03-layers.net", make_Layers},
    {"04-fractal.net", make_Fractal},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : EXAMPLES_SOURCE_DIR;
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  if (!plat::init_Application(qtArgc, qtArgv, true)) return 1;
  tes::StartOptions start;
  start.midiOutput = "offline";
  start.homeDir = plat::data_Dir();
  start.seed = 1;
  if (tes::start_System(start) != 0) return 1;
  tes::clientW = kClientW;
  tes::clientH = kClientH;

  for (const Example& e : kExamples) {
    clear_Network();
    e.make();
    const std::string path = folder + "/" + e.file;
    if (tes::write_Network(path.c_str()) != 0) fail("cannot write " + path);
  }
  if (argc > 2) {
    clear_Network();
    make_Starter();
    const std::string path = std::string(argv[2]) + "/tessar.net";
    if (tes::write_Network(path.c_str()) != 0) fail("cannot write " + path);
  }
  tes::stop_System();
  plat::shutdown_Application();
  return failed ? 1 : 0;
}
