// Reaches up, as the system's dispatch is built: one table by module type
// holds every behaviour, the MIDI modules' (midi/midi_modules.h) and the
// plot and VRML ones (media/plot_worlds.h, media/vrml_export.h) included.
#include "engine/behaviour_dispatch.h"

#include <array>

#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/control_modules.h"
#include "engine/generators.h"
#include "engine/operators_add_juggle.h"
#include "engine/operators_kbfit_transpose.h"
#include "media/plot_worlds.h"
#include "media/vrml_export.h"
#include "midi/midi_modules.h"

namespace tes {

namespace {

// Indexed by type number, in catalogue order.
constexpr std::array<Behaviour, kTypeCount> behaviours{
    nullptr,               // 0 AutoColor: read by the network reader and the painting
    fire_AutoFire,         // 1
    fire_BlankData,        // 2
    nullptr,               // 3 Comments
    fire_ConeWorld,        // 4
    fire_Constant,         // 5
    fire_Entropy,          // 6
    fire_EscapeKey,        // 7
    fire_Fractals,         // 8
    fire_FromFile,         // 9
    fire_FromMIDFile,      // 10
    fire_FromTextFile,     // 11
    fire_GMPatch,          // 12
    nullptr,               // 13 Immunity: acts through the immunity marks
    fire_InitController,   // 14
    fire_MaxMeasures,      // 15
    fire_Melody,           // 16
    fire_MidiInput,        // 17
    fire_MidiPatch,        // 18
    fire_MultiPatch,       // 19
    fire_Noise,            // 20
    fire_OneRamp,          // 21
    fire_Percussion,       // 22
    fire_RainWorld,        // 23
    fire_Ramp,             // 24
    fire_RampWorld,        // 25
    fire_RandPatch,        // 26
    fire_Saw,              // 27
    fire_Sine,             // 28
    fire_SinoSine,         // 29
    fire_SinxCosy,         // 30
    fire_SinxSiny,         // 31
    fire_Square,           // 32
    fire_Syncopation,      // 33
    fire_Tempo,            // 34
    fire_TriggerKey,       // 35
    fire_Add,              // 36
    fire_Alternate,        // 37
    fire_AltTune,          // 38
    fire_And,              // 39
    fire_Arpeggiate,       // 40
    fire_AutoSwitch,       // 41
    fire_ChainLink,        // 42
    fire_Clip,             // 43
    fire_Delay,            // 44
    fire_DynSwitch,        // 45
    fire_Fade,             // 46
    fire_FitX,             // 47
    fire_Gap,              // 48
    fire_IClipX,           // 49
    fire_Invert,           // 50
    fire_IScaleY,          // 51
    fire_IShiftXY,         // 52
    fire_IZoomX,           // 53
    fire_Juggle,           // 54
    fire_KBFit,            // 55
    fire_Mix,              // 56
    fire_Modulate,         // 57
    fire_Multiply,         // 58
    fire_RandBlanks,       // 59
    fire_Repeat,           // 60
    fire_Reverse,          // 61
    fire_RevSlice,         // 62
    fire_Scale,            // 63
    fire_Shift,            // 64
    fire_Smooth,           // 65
    fire_Spigot,           // 66
    fire_Splitter,         // 67
    fire_Storage,          // 68
    fire_Stretch,          // 69
    fire_Subtract,         // 70
    fire_Throttle,         // 71
    fire_ToKey,            // 72
    fire_Transpose,        // 73
    nullptr,               // 74 DrawIt: drawn by the graph refresh
    fire_DumpIt,           // 75
    fire_DumpMidi,         // 76
    fire_HowBig,           // 77
    fire_MidiCapture,      // 78
    fire_NewNetwork,       // 79
    fire_RandNetwork,      // 80
    fire_SongLength,       // 81
    fire_ToController,     // 82
    fire_ToFile,           // 83
    fire_ToMidiMain,       // 84 ToMidi>>
    fire_ToMidiN,          // 85 ToMidi0>
    fire_ToMidiN,          // 86 ToMidi1>
    fire_ToMidiN,          // 87 ToMidi2>
    fire_ToMidiN,          // 88 ToMidi3>
    fire_ToMidiX4,         // 89
    fire_ToVRMLPosInterp,  // 90
    fire_ToVRMLOrientInterp,  // 91
    fire_ToVRMLScaleInterp,   // 92
};

// The element-counter and parallel-path kernels that write their outputs
// from element 0 on without gaps: BlankData, OneRamp, Ramp, Saw, Sine,
// SinoSine, SinxCosy, SinxSiny, Square, Add, And, Fade, Gap, IClipX, Invert, KBFit,
// Multiply, Reverse, Subtract, Transpose.
constexpr std::array<int, 20> kWholeWriters{2, 21, 24, 27, 28, 29, 30, 31, 32, 36, 39, 46, 48, 49, 50, 55, 58, 61, 70, 73};

constexpr std::array<bool, kTypeCount> whole_Writers() {
  std::array<bool, kTypeCount> table{};
  for (const int t : kWholeWriters) table[t] = true;
  return table;
}
constexpr std::array<bool, kTypeCount> wholeWriters = whole_Writers();

// Parallel-path behaviours that write nothing but the outputs of their
// paths: FitX, Invert, IScaleY, IShiftXY, KBFit, Repeat, Scale, Shift,
// Smooth, Stretch, ToKey.
constexpr std::array<int, 11> kPathOnlyWriters{47, 50, 51, 52, 55, 60, 63, 64, 65, 69, 72};

constexpr std::array<bool, kTypeCount> path_OnlyWriters() {
  std::array<bool, kTypeCount> table{};
  for (const int t : kPathOnlyWriters) table[t] = true;
  return table;
}
constexpr std::array<bool, kTypeCount> pathOnlyWriters = path_OnlyWriters();

// The element maps of the path-map types: Invert, KBFit, Scale.
struct PathMapEntry {
  PathMap map = nullptr;
  bool readsWidgets = false;
};

constexpr std::array<PathMapEntry, kTypeCount> path_Maps() {
  std::array<PathMapEntry, kTypeCount> table{};
  table[50] = {map_Invert, false};
  table[55] = {map_KBFit, true};
  table[63] = {map_Scale, true};
  return table;
}
constexpr std::array<PathMapEntry, kTypeCount> pathMaps = path_Maps();

UserModuleHook userModuleHook = nullptr;

}  // namespace

Behaviour behaviour_Of(int type) {
  if (type < 0 || type >= kTypeCount) return nullptr;
  return behaviours[type];
}

bool writes_WholeOutputs(int type) { return type >= 0 && type < kTypeCount && wholeWriters[type]; }

bool writes_PathsOnly(int type) { return type >= 0 && type < kTypeCount && pathOnlyWriters[type]; }

PathMap path_Map(int type) { return type >= 0 && type < kTypeCount ? pathMaps[type].map : nullptr; }

bool path_MapReadsWidgets(int type) { return type >= 0 && type < kTypeCount && pathMaps[type].readsWidgets; }

void run_Behaviour(int type, FireLocals& f) {
  if (const Behaviour b = behaviour_Of(type)) b(f);
}

void fire_UserModule(int slot) {
  if (!userModuleHook) return;
  userModuleHook(slot);
  note_BulkEdit();  // it may set any bulk's block or size
}

void set_UserModuleHook(UserModuleHook hook) { userModuleHook = hook; }

}  // namespace tes
