// VRML 2.0 interpolator files: one node per file, keys evenly spaced over
// the module's Frames, values sampled from its inputs. The file is written
// again on every fire; nothing is reported.
#include "media/vrml_export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/field_files.h"
#include "core/module_store.h"
#include "core/module_view.h"
#include "engine/operators_common.h"
#include "gen_file/replacing_file.h"

namespace tes {

namespace {

enum Mode { Positive = 0, Negative = 1, Centered = 2 };
enum OrientMode { Ports = 0, FixedX = 1, FixedY = 2, FixedZ = 3, ThreeAxis = 4 };

// The single-precision numbers nearest 1/255 and -2/255.
constexpr float kScaleUp = 0.0039215689f;
constexpr float kScaleDown = -0.0078431377f;

// The file named by the OutFname field, the module's second control; empty
// when there is none or it may not be written (reported once).
std::string out_Name(int slot) {
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots) return {};
  const FieldFile file = field_FileToWrite(get_WidgetFileName(module(slot).wids[4]));
  report_Refusal(file);
  return file.path;
}

// Frames below 1 (hand-edited) would divide by zero: one frame is the least.
int frames_Of(const FireLocals& f) { return std::max<int>(f.w[0], 1); }

// The element of input `port` for key i of `frames`: index
// trunc(i x (s / frames)), the last element for an index of s or more.
// An unconnected (or empty) input reads 0.
int key_Sample(const FireLocals& f, int port, int i, int frames) {
  const int s = f.inSize[port];
  if (s <= 0) return 0;
  const float ratio = static_cast<float>(s) / static_cast<float>(frames);
  const long index = std::min<long>(static_cast<long>(i * static_cast<double>(ratio)), s - 1);
  return in_At(f, port, static_cast<int>(index));
}

float key_Fraction(int i, int frames) { return static_cast<float>(i) / static_cast<float>(frames); }

// Every entry but the last is followed by a comma, and every 8th by a line
// feed (the last one too when it is an 8th).
void end_Entry(std::FILE* out, int i, int count) {
  if (i + 1 < count) std::fputc(',', out);
  if ((i + 1) % 8 == 0) std::fputc('\n', out);
}

void write_Keys(std::FILE* out, int frames, const char* format) {
  std::fputs(" key [", out);
  for (int i = 0; i <= frames; ++i) {
    std::fprintf(out, format, static_cast<double>(key_Fraction(i, frames)));
    end_Entry(out, i, frames + 1);
  }
  std::fputs("]\n", out);
}

// A position-like value list: three axes per key, each turned by `value`.
template <typename Value>
void write_Triples(std::FILE* out, const FireLocals& f, int frames, Value value) {
  std::fputs(" keyValue [", out);
  for (int i = 0; i <= frames; ++i) {
    std::fprintf(out, "%f %f %f ", value(key_Sample(f, 0, i, frames)), value(key_Sample(f, 1, i, frames)),
                 value(key_Sample(f, 2, i, frames)));
    end_Entry(out, i, frames + 1);
  }
  std::fputs("]\n", out);
}

// Opens the module's file, writes the frame around the node that `node`
// writes, and puts the file in place; nothing happens when it cannot be
// made.
template <typename Node>
void write_File(const FireLocals& f, Node node) {
  const std::string name = out_Name(f.slot);
  if (name.empty()) return;
  ReplacingFile file(name);
  if (!file) return;
  std::fputs("#VRML V2.0 utf8\n", file.file());
  std::fputs("Transform{children[\n", file.file());
  node(file.file());
  std::fputs("]}\n", file.file());
  file.commit();
}

}  // namespace

void fire_ToVRMLPosInterp(FireLocals& f) {
  const int frames = frames_Of(f);
  const int mode = ops::choice_Index(f.w[2], 3);
  write_File(f, [&](std::FILE* out) {
    std::fprintf(out, "DEF poz%3.3d PositionInterpolator{\n", f.slot);
    write_Keys(out, frames, "%3.1f");
    write_Triples(out, f, frames, [mode](int v) {
      return static_cast<double>(mode == Negative ? -v : mode == Centered ? v - 128 : v);
    });
    std::fputs("}\n", out);
  });
}

void fire_ToVRMLOrientInterp(FireLocals& f) {
  const int frames = frames_Of(f);
  const int mode = ops::choice_Index(f.w[2], 5);
  write_File(f, [&](std::FILE* out) {
    std::fprintf(out, "DEF orient%3.3d OrientationInterpolator{\n", f.slot);
    switch (mode) {
      case FixedX:
      case FixedY:
      case FixedZ: {
        // A fixed turn about one axis: the inputs are not read.
        static constexpr std::array<const char*, 3> turns{
            "keyValue[0 0 1 0,1 0 0 2.09,-1 0 0 2.09,0 0 1 0]\n",
            "keyValue[0 0 1 0,0 1 0 2.09,0 -1 0 2.09,0 0 1 0]\n",
            "keyValue[0 0 1 0,0 0 1 2.09,0 0 -1 2.09,0 0 1 0]\n",
        };
        std::fputs("key[0 .333 .666 1]\n", out);
        std::fputs(turns[mode - FixedX], out);
        break;
      }
      default: {
        write_Keys(out, frames, "%f");
        std::fputs(" keyValue [", out);
        for (int i = 0; i <= frames; ++i) {
          const int rotation = key_Sample(f, 0, i, frames);
          const int x = key_Sample(f, 1, i, frames);
          const int y = key_Sample(f, 2, i, frames);
          const int z = key_Sample(f, 3, i, frames);
          if (mode == Ports) {
            std::fprintf(out, "%f %f %f %f", static_cast<double>(rotation), static_cast<double>(x),
                         static_cast<double>(y), static_cast<double>(z));
          } else {
            // The axis of the turn, then its angle.
            auto axis = [](int v) { return static_cast<double>(static_cast<float>(v - 128) / 128.0f); };
            std::fprintf(out, "%f %f %f %f", axis(x), axis(y), axis(z), rotation * 6.28);
          }
          end_Entry(out, i, frames + 1);
        }
        std::fputs("]\n", out);
        break;
      }
    }
    std::fputs("}\n", out);
  });
}

void fire_ToVRMLScaleInterp(FireLocals& f) {
  const int frames = frames_Of(f);
  const int mode = ops::choice_Index(f.w[2], 3);
  write_File(f, [&](std::FILE* out) {
    std::fprintf(out, "DEF sca%3.3d PositionInterpolator{\n", f.slot);
    write_Keys(out, frames, "%f");
    write_Triples(out, f, frames, [mode](int v) {
      if (mode == Negative) return v * static_cast<double>(kScaleDown);
      if (mode == Centered) return v * static_cast<double>(kScaleUp) - 1.0;
      return v * static_cast<double>(kScaleUp);
    });
    std::fputs("}\n", out);
  });
}

}  // namespace tes
