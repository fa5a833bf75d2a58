// Generator behaviours and the shared bulk operations NoiseFill,
// ClumpBlanks and KeyIntone.
#include "engine/generators.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/module_store.h"
#include "core/module_view.h"
#include "engine/bulk_store.h"
#include "engine/random.h"
#include "engine/tables.h"

namespace tes {

namespace {

constexpr int kWave = 256;  // elements of every waveform

// The part of a bulk's block that may be written.
std::span<std::uint8_t> writable(int bulk) {
  // A bad bulk number or a bulk without a block gives an empty span, so callers loop over nothing
  // instead of testing for failure.
  if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr) return {};
  return {bulkData[bulk], static_cast<std::size_t>(std::max(bulk_Capacity(bulk), 0))};
}

// The elements a bulk holds, as far as its block backs them.
std::span<const std::uint8_t> readable(int bulk) {
  const auto block = writable(bulk);
  const auto n = static_cast<std::size_t>(std::max(bulk_Size(bulk), 0));
  // The recorded size may be larger than the block, so the smaller of the two bounds every read.
  return block.first(std::min(n, block.size()));
}

// Keeps the low eight bits, also for negative values: 256 gives 0 and -1 gives 255.
constexpr std::uint8_t wrap(long v) { return static_cast<std::uint8_t>(v & 255); }

// Values of the form `trunc(table * 127.0 + 127.5)`.
std::uint8_t wave_Level(double x) { return wrap(static_cast<long>(x * 127.0 + 127.5)); }

// The mask makes the table repeat every 256 entries and keeps the index in range for any phase; -1
// reads entry 255.
float sin_At(long phase) { return sinTable[static_cast<std::size_t>(phase & 255)]; }

// Writes n elements of a waveform to the current output by the counter.
template <typename Element>
void put_Wave(FireLocals& f, Element element) {
  put_Run(f, kWave, element);
}

// The widget value, with values below 1 counting as 1.
int at_Least1(std::int16_t v) { return v < 1 ? 1 : v; }

constexpr int TypeAutoFire = 1;
constexpr int TypeEntropy = 6;
constexpr int TypeGMPatch = 12;
constexpr int TypeMidiInput = 17;
constexpr int TypeMidiPatch = 18;
constexpr int TypeTempo = 34;
constexpr int TypeLastCanned = 92;

enum Tweak { TweakNone = 0, TweakSeed = 1, TweakSources = 2, TweakSinks = 3, TweakOpers = 4, TweakAll = 5 };

// Entropy is itself in the list, so one Entropy never changes the controls of another. The immune
// flag is cleared at the start of a fire and set again by MarkImmunity before any Entropy is
// fired.
bool never_Tweaked(const ModuleRecord& m) {
  switch (m.t) {
    case TypeAutoFire:
    case TypeEntropy:
    case TypeGMPatch:
    case TypeMidiInput:
    case TypeMidiPatch:
    case TypeTempo:
      return true;
    default:
      return m.immune != 0;
  }
}

// Which types a tweak takes. The sinks are the catalogue's last run, from
// DrawIt (74) to the ToVRML modules (92).
bool tweak_Takes(int tweak, int type) {
  // TweakNone and TweakSeed take no type, and types above 92 are reached by TweakAll alone.
  switch (tweak) {
    case TweakAll:
      return true;
    case TweakSources:
      return type < 37;
    case TweakOpers:
      return type >= 37 && type <= 74;
    case TweakSinks:
      return type >= 74 && type <= TypeLastCanned;
    default:
      return false;
  }
}

bool is_RandomisedLetter(char letter) {
  return letter == 'C' || letter == 'k' || letter == 'M' || letter == 'b' || letter == 's';
}

// Gives the module's choice, number, note, band and bit-panel controls
// random values and stores them in its wvals.
void tweak_Module(int slot) {
  ModuleRecord& m = module(slot);
  // Done ahead of the test of `changed`, so this call is made even for a module that has no
  // control to randomise.
  make_Pending(m);
  // The controls start at entry 3 of wids: a valNum of 4 covers entries 3 to 6. The minimum keeps
  // the loop inside the array.
  const int last = std::min<int>(m.valNum + 3, kWidEntries);
  bool changed = false;
  for (int k = 3; k < last; ++k) {
    const plat::Hwnd w = m.wids[k];
    if (w == 0 || !is_RandomisedLetter(widget_Letter(w))) continue;
    randomize_Widget(w);
    changed = true;
  }
  if (!changed) return;
  std::array<std::int32_t, kValueSlots> values = m.wvals;
  collect_Values(slot, values);
}

void tweak_Network(int tweak) {
  for (int s = 0; s < kSlots; ++s) {
    const ModuleRecord& m = module(s);
    if (m.t == -1 || never_Tweaked(m) || !tweak_Takes(tweak, m.t)) continue;
    tweak_Module(s);
  }
}

}  // namespace

// ---- shared operations -------------------------------------------------

void NoiseFill(int bulk, float spacing, std::int16_t seed) {
  seed_FromModule(seed);
  // The table is redrawn before the bulk is checked, so randTable and the random sequence move on
  // even when nothing can be written.
  for (float& r : randTable) r = frand(0.0f, 1.0f);
  if (bulk < 0 || bulk >= kBulks) return;
  // A block that is large enough is reused. A nonzero result from NewBulk is a failure, and the
  // recorded size is then left alone.
  if (bulk_Capacity(bulk) < kWave && NewBulk(bulk, kWave) != 0) return;
  std::uint8_t* out = bulkData[bulk];

  // Spacings of 0 or below would never advance through the table.
  if (!(spacing > 0.0f)) spacing = 1.0f;
  // Turns the difference of two neighbouring table values into the rise per element. With spacing
  // 4 and values 0.25 and 0.75 the slope is 0.125, giving elements 64, 96, 128 and 160, and the
  // next table value carries on at 192.
  const float step = 1.0f / spacing;
  int o = 0;
  for (int t = 0; o < kWave && t < kWave; ++t) {
    // The last table value has no neighbour to rise towards, so it is held flat rather than read
    // past index 255.
    const float slope = t < kWave - 1 ? (randTable[t + 1] - randTable[t]) * step : 0.0f;
    for (int m = 0; static_cast<float>(m) < spacing && o < kWave; ++m) {
      const double level = (m * static_cast<double>(slope) + randTable[t]) * 256.0;
      out[o++] = wrap(static_cast<long>(level));
    }
  }
  set_OutSize(bulk, kWave);
}

// Splits the length into runs: even-numbered runs are kept and odd ones zeroed. With mode 0,
// maxClump 4 and length 10, elements 0 to 3 are copied, 4 to 7 blanked, 8 and 9 copied. Other
// modes draw the run lengths; mode 2 leaves kept runs as they already stand in `out` and never
// uses `in`.
void ClumpBlanks(int out, int in, int length, int maxClump, int mode) {
  const auto dst = writable(out);
  const auto src = readable(in);
  int i = 0;
  for (int n = 0; i < length; ++n) {
    int clump = maxClump;
    if (mode != 0) {
      const int a = static_cast<int>(frand(1.0f, static_cast<float>(maxClump)));
      clump = a < 1 ? 1 : static_cast<int>(frand(1.0f, static_cast<float>(maxClump)));
    }
    // A run of at least one element is what makes the outer loop end.
    if (clump < 1) clump = 1;
    const int end = std::min(i + clump, length);
    for (int e = i; e < end && e < static_cast<int>(dst.size()); ++e) {
      if (n % 2 == 1) {
        dst[e] = 0;
      } else if (mode != 2) {
        // Elements past the end of the source become 0.
        dst[e] = e < static_cast<int>(src.size()) ? src[e] : 0;
      }
    }
    i += clump;
  }
}

// Moves notes in place within their octave: 61 is octave base 60 plus degree 1, so it becomes 60 +
// keyTable[row][1]. Zeros are blanks and stay zero.
void KeyIntone(int bulk, int length, int row) {
  if (row < 0 || row >= kKeyRows) row = 0;
  const auto notes = writable(bulk);
  const int n = std::min(length, static_cast<int>(notes.size()));
  for (int i = 0; i < n; ++i) {
    const int c = notes[i];
    if (c != 0) notes[i] = wrap((c / 12) * 12 + keyTable[row][c % 12]);
  }
}

// ---- behaviours ----------------------------------------------------------

void fire_BlankData(FireLocals& f) {
  put_Run(f, f.w[0], [](int) { return std::uint8_t{0}; });
}

void fire_Constant(FireLocals& f) {
  // Set by the behaviours here that record their output sizes themselves instead of writing
  // through the counter.
  f.sizesRecorded = true;
  const int out = out_Bulk(f, 0);
  const int n = std::max<int>(f.inSize[0], 0);
  if (out < 0 || NewBulk(out, n) != 0) return;
  std::memset(bulkData[out], wrap(f.w[0]), static_cast<std::size_t>(n));
  set_OutSize(out, n);
}

namespace {

// n elements 0, step, 2 step, ... modulo 256 through the counter. Element i
// being i * step modulo 256, each whole block is one pattern plus the
// block's offset: no chain from one element to the next.
void put_Steps(FireLocals& f, int n, std::uint8_t step) {
  const auto rest = out_Rest(f);
  const int count = std::clamp(n, 0, static_cast<int>(rest.size()));
  std::uint8_t* __restrict out = rest.data();
  std::array<std::uint8_t, kKernelBlock> pattern;
  for (int k = 0; k < kKernelBlock; ++k) pattern[k] = static_cast<std::uint8_t>(k * step);
  // What one block adds to every element of the next. Cutting it to eight bits is harmless because
  // the sums are only needed modulo 256.
  const auto blockStep = static_cast<std::uint8_t>(kKernelBlock * step);
  std::uint8_t offset = 0;
  int i = 0;
  for (; i + kKernelBlock <= count; i += kKernelBlock) {
    for (int k = 0; k < kKernelBlock; ++k) out[i + k] = static_cast<std::uint8_t>(pattern[k] + offset);
    offset = static_cast<std::uint8_t>(offset + blockStep);
  }
  // The tail shorter than a block is computed directly from its index, so it needs neither pattern
  // nor offset.
  for (; i < count; ++i) out[i] = static_cast<std::uint8_t>(i * step);
  f.counter += count;
}

}  // namespace

// The level goes up by the step and drops by 256 past 255; either way it
// stays i * step modulo 256, all that the element keeps.
void fire_Ramp(FireLocals& f) { put_Steps(f, kWave, static_cast<std::uint8_t>(f.w[1])); }

void fire_Saw(FireLocals& f) {
  long step = 2L * f.w[1];
  long v = 0;
  put_Run(f, kWave, [&](int) {
    // Past either end the direction turns and v goes back to the last level inside the range,
    // which is therefore written twice. With w[1] = 50 the step is 100 and the elements run 0,
    // 100, 200, 200, 100, 0, 0, 100.
    if (v > 255 || v < 0) {
      step = -step;
      v += step;
    }
    const std::uint8_t x = wrap(v);
    v += step;
    return x;
  });
}

void fire_Square(FireLocals& f) {
  const int loops = f.w[1];
  // The two edges are percentages of a 256-step cycle: 25 and 75 give 64 and 192. With loops 4 the
  // output is then 255 for elements 16 to 47 of each 64.
  long on = (static_cast<long>(f.w[2]) * 256) / 100;
  long off = (static_cast<long>(f.w[3]) * 256) / 100;
  // At 128 the phase only takes the values 0 and 128, so fixed edges make the elements alternate 0
  // and 255 whatever the percentages are.
  if (loops == 128) {
    on = 128;
    off = 256;
  }
  long v = 0;
  put_Run(f, kWave, [&](int) {
    const std::uint8_t x = on <= v && v < off ? 255 : 0;
    v += loops;
    if (v > 255) v -= 256;
    return x;
  });
}

void fire_OneRamp(FireLocals& f) {
  const int level1 = f.w[1], hold = f.w[2], rampLength = f.w[3], level2 = f.w[4];
  const float slope =
      rampLength != 0 ? static_cast<float>(static_cast<double>(level2 - level1) / rampLength) : 0.0f;
  // Level 0, hold 10, ramp length 20 and second level 100 give a slope of 5: element 10 is 0, 11
  // is 5, 29 is 95 and 30 onwards 100. A ramp running past the wave is cut so that element 255
  // still lands on level2.
  put_Run(f, kWave, [&](int i) {
    if (i < hold) return wrap(level1);
    if (rampLength != 0 && i < hold + rampLength && i < kWave - 1)
      return wrap(static_cast<long>(level1 + (i - hold) * static_cast<double>(slope)));
    return wrap(level2);
  });
}

void fire_Sine(FireLocals& f) {
  const long loops = at_Least1(f.w[1]);
  // The index grows by `loops` per element, so the table is gone through that many times; with 4,
  // element 64 reads entry 0 again.
  put_Wave(f, [&](int i) { return wave_Level(sin_At(i * loops)); });
}

void fire_SinoSine(FireLocals& f) {
  const long freq = at_Least1(f.w[1]);
  const long warble = at_Least1(f.w[2]);
  const long wfreq = f.w[3];
  put_Wave(f, [&](int i) {
    // Shifts the phase of the main wave by an amount that itself follows the table. Adding 1.0
    // keeps the shift from going negative for table values down to -1; a wfreq of 0 makes it
    // constant.
    const long k = static_cast<long>(warble * (static_cast<double>(sin_At(i * wfreq)) + 1.0));
    return wave_Level(sin_At(i * freq + k));
  });
}

void fire_SinxSiny(FireLocals& f) {
  const long x = at_Least1(f.w[1]);
  const long y = at_Least1(f.w[2]);
  put_Wave(f, [&](int i) { return wave_Level(static_cast<double>(sin_At(i * x)) * sin_At(i * y)); });
}

void fire_SinxCosy(FireLocals& f) {
  const long x = at_Least1(f.w[1]);
  const long y = at_Least1(f.w[2]);
  put_Wave(f, [&](int i) { return wave_Level(static_cast<double>(sin_At(i * x)) * sin_At(i * y + 128)); });
}

void fire_Noise(FireLocals& f) {
  // A higher setting packs the random points closer: 7 gives a spacing of 3.
  int spacing = 10 - f.w[1];
  if (spacing == 0) spacing = 1;
  f.sizesRecorded = true;
  NoiseFill(out_Bulk(f, 0), static_cast<float>(spacing), f.w[2]);
}

void fire_Melody(FireLocals& f) {
  f.sizesRecorded = true;
  const int spread = f.w[1];
  const float scale = static_cast<float>(spread / 128.0);
  int s = f.w[2];
  for (int k = 0; k < 4; ++k) {
    const int out = out_Bulk(f, k);
    seed_FromModule(s);
    const int spacing = static_cast<int>(frand(1.0f, 20.0f));
    const int noiseSeed = static_cast<int>(frand(0.0f, 1000.0f));
    NoiseFill(out, static_cast<float>(spacing), static_cast<std::int16_t>(noiseSeed));
    // Drawn after NoiseFill has seeded with noiseSeed, so reordering these calls changes the
    // notes. With spread 16 and a draw of 10 the base is 42, and noise of 0 to 255 maps to notes
    // 42 to 73.
    const int base = static_cast<int>(frand(0.0f, 48.0f)) + spread / 2 + 24;
    const auto notes = writable(out).first(std::min<std::size_t>(writable(out).size(), kWave));
    for (std::uint8_t& e : notes) {
      const long note = static_cast<long>(base + e * static_cast<double>(scale));
      // The lower bound also keeps every note nonzero, so the only blanks are those ClumpBlanks
      // makes next.
      e = static_cast<std::uint8_t>(std::clamp(note, 24L, 96L));
    }
    ClumpBlanks(out, -1, kWave, 32, 2);
    KeyIntone(out, kWave, f.w[3]);
    // The last draw seeds the next output, so each of the four outputs depends on the ones before
    // it.
    s = static_cast<int>(frand(0.0f, 1000.0f));
  }
}

void fire_Syncopation(FireLocals& f) {
  f.sizesRecorded = true;
  const ModuleRecord& m = module(f.slot);
  const int out = out_Bulk(f, 0);
  if (m.ipNum < 1 || m.ipP[0] == kNoLink) {
    set_OutSize(out, 0);
    return;
  }
  CopyBulk(f, 0, 0);
  const auto mask = static_cast<std::uint32_t>(m.wvals[0]);
  const int size = bulk_Size(out);
  const auto data = writable(out);
  for (int b = 0; b < 32; ++b) {
    const long pos = static_cast<long>(f.w[1]) + b;
    // Bit 31 stands for the first position, and a clear bit blanks its element. With w[1] = 8 and
    // bit 29 clear, b is 2 and element 10 becomes 0. Positions outside the data are skipped, so a
    // negative start is allowed.
    if (((mask >> (31 - b)) & 1u) == 0 && pos >= 0 && pos < size && pos < static_cast<long>(data.size())) {
      data[static_cast<std::size_t>(pos)] = 0;
    }
  }
}

void fire_Entropy(FireLocals& f) {
  f.sizesRecorded = true;
  ModuleRecord& m = module(f.slot);
  // The same test by which prepare_Module fires an Entropy ahead of the scan.
  const bool enabled = m.wvals[3] != 0;
  if (enabled) {
    seed_FromTime();
    f.w[2] = static_cast<std::int16_t>(frand(0.0f, 1000.0f));
    std::array<std::int32_t, kValueSlots> values = m.wvals;
    // The new seed goes to the record as well as to f.w, so the stored value matches the one
    // NoiseFill uses below.
    values[2] = f.w[2];
    m.wvals = values;
    apply_Values(f.slot, values);
  }
  // When not enabled nothing has seeded the generator here, so the spacing follows from whatever
  // draws came before.
  const int spacing = static_cast<int>(frand(1.0f, 50.0f));
  NoiseFill(out_Bulk(f, 0), static_cast<float>(spacing), f.w[2]);
  if (enabled && f.w[1] >= TweakSources) tweak_Network(f.w[1]);
}

}  // namespace tes
