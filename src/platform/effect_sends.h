// The effects' inputs of one synthesizer fed from others: a LADSPA plugin
// (tessar-sends.so) that FluidSynth runs just before its reverb and chorus
// adds what a source bound on the rendering thread gives. The render uses
// it to run one reverb and one chorus for all its synthesizers.
#pragma once

extern "C" {

// Which effect input a plugin port feeds.
enum SendInput { kReverbInput = 0, kChorusInput = 1 };

// Adds `gain` times the next `frames` frames of the input to `out`.
typedef void (*SendSource)(void* user, int input, float* out, unsigned long frames, float gain);

// Binds the source for the calling thread (null: none, the plugin adds
// nothing). Exported by the plugin as "tessar_BindSends".
typedef void (*BindSends)(SendSource source, void* user);
}
