// Offline rendering: timed short messages through the synthesizer into a WAV
// file, with no audio driver and no waiting. Groups of channels, or of keys
// of a channel whose notes are independent, play on synthesizers of their
// own, one thread each, and their float outputs are mixed and converted to
// 16 bits once. Reverb and chorus are linear, so the mix sounds as one
// synthesizer playing every channel would; where the effects plugin is
// found, two more synthesizers run the reverb and the chorus once for all.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/effect_sends.h"
#include "platform/midi_backends.h"
#include "platform/midi_device.h"
#include "platform/midi_fluid.h"
#include "platform/system.h"

namespace plat {

namespace {

constexpr int kBytesPerFrame = 4;  // 16-bit stereo
constexpr bool kOffline = true;     // for FluidSynth::make_Synth
// A WAV file counts its bytes in 32 bits.
constexpr std::int64_t kMaxFrames = (std::int64_t{0xFFFFFFFF} - 1024) / kBytesPerFrame;

std::int64_t frame_At(double timeMs, int sampleRate) {
  if (!(timeMs > 0.0)) return 0;  // also catches NaN
  const double frames = std::floor(timeMs * sampleRate / 1000.0);
  return frames >= static_cast<double>(kMaxFrames) ? kMaxFrames : static_cast<std::int64_t>(frames);
}

// The system's reason when there is one: a full disk, a file size limit.
void write_Failed() {
  const int error = errno;
  midi_detail::set_Error(std::string("the WAV file could not be written") +
                         (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

struct SndFileClose {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// ---- the parallel synthesis -------------------------------------------------

// The groups and the mix meet once per segment.
constexpr std::int64_t kSegmentFrames = 8192;
constexpr int kMaxGroups = 16;
constexpr int kChannels = 16;
// A mixed sample below this is silence: far under one 16-bit step (1/32768).
constexpr float kSilence = 1e-6f;
// Silent this long with no voice sounding, the reverb and chorus tails have
// died (the default reverb falls below kSilence within a few tenths of a second).
constexpr double kQuietSeconds = 0.5;

struct FrameMessage {
  std::int64_t frame;
  std::uint32_t message;
};

int message_Channel(std::uint32_t message) {
  const int status = message & 0xFF;
  return status < 0xF0 ? status & 0x0F : -1;  // system messages have none
}

int usable_Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

constexpr int kKeys = 128;
constexpr int kPercussionChannel = 9;

using NoteTable = std::array<std::array<std::int64_t, kKeys>, kChannels>;

bool is_Note(std::uint32_t message) {
  const int kind = message & 0xF0;
  return kind == 0x80 || kind == 0x90;
}

bool is_NoteOn(std::uint32_t message) { return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0; }

int message_Key(std::uint32_t message) { return (message >> 8) & 0x7F; }

// How much synthesis each key of each channel asks for: the frames its notes
// hold, plus a little for every release.
NoteTable note_Loads(std::span<const FrameMessage> ordered, int rate) {
  NoteTable load{};
  NoteTable heldSince;
  for (auto& keys : heldSince) keys.fill(-1);
  const std::int64_t release = rate / 4;
  const std::int64_t end = ordered.empty() ? 0 : ordered.back().frame;
  for (const FrameMessage& m : ordered) {
    if (!is_Note(m.message)) continue;
    const int channel = m.message & 0x0F;
    const int key = message_Key(m.message);
    std::int64_t& since = heldSince[channel][key];
    if (since >= 0) load[channel][key] += m.frame - since + release;
    since = is_NoteOn(m.message) ? m.frame : -1;
  }
  for (int channel = 0; channel < kChannels; ++channel)
    for (int key = 0; key < kKeys; ++key)
      if (heldSince[channel][key] >= 0) load[channel][key] += end - heldSince[channel][key] + release;
  return load;
}

// A channel's notes are independent of each other, and can be played by
// several synthesizers, unless a controller ties one note to the next: mono
// mode, legato, portamento. A bank select into the drum banks makes a
// melodic channel play drums, whose cut-off groups are only known for the
// percussion channel.
std::array<bool, kChannels> splittable_Channels(std::span<const FrameMessage> ordered) {
  std::array<bool, kChannels> splittable;
  splittable.fill(true);
  for (const FrameMessage& m : ordered) {
    if ((m.message & 0xF0) != 0xB0) continue;
    const int channel = m.message & 0x0F;
    const int number = (m.message >> 8) & 0x7F;
    const int value = (m.message >> 16) & 0x7F;
    const bool ties = (number == 65 || number == 68) ? value >= 64 : (number == 84 || number == 126);
    const bool drumBank = number == 0 && value >= 120 && channel != kPercussionChannel;
    if (ties || drumBank) splittable[channel] = false;
  }
  return splittable;
}

// General MIDI drums that cut each other off (the hi-hats, the whistles, the
// guiros, the cuicas, the triangles, the surdos): one synthesizer plays each
// set, as a sound font gives them one exclusive class.
constexpr std::array<std::array<std::uint8_t, 3>, 6> kCutOffDrums = {
    {{42, 44, 46}, {71, 72, 72}, {73, 74, 74}, {78, 79, 79}, {80, 81, 81}, {86, 87, 87}}};

int part_KeyOf(int channel, int key) {
  if (channel != kPercussionChannel) return key;
  for (const auto& set : kCutOffDrums)
    if (std::find(set.begin(), set.end(), key) != set.end()) return set[0];
  return key;
}

// What one synthesizer plays whole: a channel, or one key of a channel whose
// notes are independent (with the drums it cuts off).
struct Part {
  int channel = 0;
  int key = -1;  // -1: every key
  std::int64_t load = 0;
};

std::vector<Part> music_Parts(std::span<const FrameMessage> ordered, int rate) {
  const NoteTable load = note_Loads(ordered, rate);
  const std::array<bool, kChannels> splittable = splittable_Channels(ordered);
  std::array<std::bitset<kKeys>, kChannels> played{};
  for (const FrameMessage& m : ordered)
    if (is_NoteOn(m.message)) played[m.message & 0x0F].set(message_Key(m.message));
  std::vector<Part> parts;
  for (int channel = 0; channel < kChannels; ++channel) {
    if (played[channel].none()) continue;
    if (!splittable[channel]) {
      Part whole{channel, -1, 0};
      for (std::int64_t l : load[channel]) whole.load += l;
      parts.push_back(whole);
      continue;
    }
    std::array<std::int64_t, kKeys> partLoad{};
    std::bitset<kKeys> partKeys;
    for (int key = 0; key < kKeys; ++key) {
      if (!played[channel][key]) continue;
      partLoad[part_KeyOf(channel, key)] += load[channel][key];
      partKeys.set(part_KeyOf(channel, key));
    }
    for (int key = 0; key < kKeys; ++key)
      if (partKeys[key]) parts.push_back({channel, key, partLoad[key]});
  }
  // The heaviest first, ties in channel and key order: the same spread every time.
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.load > b.load; });
  return parts;
}

// Which group plays what: every note goes to the group of its key's part;
// a channel's other messages (programs, controllers, bends, pressure) go to
// every group that plays some of its notes, so that each of them sounds its
// notes as one synthesizer would.
struct Grouping {
  int groups = 1;
  std::array<std::array<std::uint8_t, kKeys>, kChannels> groupOfNote{};
  std::array<std::uint32_t, kChannels> channelGroups{};  // one bit per group
};

// Spreads the parts over `groups` groups, the heaviest first onto the least
// loaded group; a group past the `ready` ones starts `startLoad` behind, for
// its sound font load. Channels that play no notes join group 0. Returns
// the heaviest group's load.
std::int64_t spread_Parts(std::span<const Part> parts, int ready, std::int64_t startLoad, Grouping& g) {
  std::array<std::int64_t, kMaxGroups> total{};
  std::fill(total.begin() + std::clamp(ready, 1, kMaxGroups), total.end(), startLoad);
  for (auto& keys : g.groupOfNote) keys.fill(0);
  g.channelGroups.fill(0);
  for (const Part& part : parts) {
    const int lightest = static_cast<int>(std::min_element(total.begin(), total.begin() + g.groups) - total.begin());
    total[lightest] += part.load;
    g.channelGroups[part.channel] |= 1u << lightest;
    if (part.key < 0) {
      g.groupOfNote[part.channel].fill(static_cast<std::uint8_t>(lightest));
    } else {
      for (int key = 0; key < kKeys; ++key)
        if (part_KeyOf(part.channel, key) == part.key) g.groupOfNote[part.channel][key] = static_cast<std::uint8_t>(lightest);
    }
  }
  for (std::uint32_t& to : g.channelGroups)
    if (to == 0) to = 1;
  return *std::max_element(total.begin(), total.begin() + g.groups);
}

// What a render costs, from measurements with a General MIDI font: every
// synthesizer runs its reverb and chorus all along (about 2.2 ms a second of
// music; the reverb alone about as much on a slower core), a sounding note
// costs about 2 ms a second with its release (1.9 over the long piece of
// bench/render, 2.5 for 01-melody's vibraphone), and a sound font loads in
// some 5 ms a megabyte (the first synthesizer may have been made ahead).
constexpr double kEffectsMsPerSecond = 2.2;
constexpr double kNoteMsPerSecond = 2.0;
constexpr double kLoadMsPerMegabyte = 5.0;

double load_Ms(const std::string& soundFont) {
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(soundFont, ec);
  return ec ? 40.0 : kLoadMsPerMegabyte * double(bytes) / 1e6;
}

// With the effects on threads of their own (`sharedEffects`) the groups
// only play notes beside them, and the effects wait for every group: a
// group that must load its font first (`lateMs`) holds them up.
double estimated_Ms(std::int64_t heaviestLoad, std::int64_t totalFrames, int rate, bool sharedEffects,
                    double lateMs) {
  const double effects = kEffectsMsPerSecond * double(totalFrames) / rate;
  const double notes = kNoteMsPerSecond * double(heaviestLoad) / rate;
  return sharedEffects ? std::max(effects + lateMs, notes) : effects + notes;
}

// Groups the parts: `threads` groups when asked for (at most one per part),
// else as many as pay off, at most one per core (one is left to the shared
// effects). A group costs its own reverb and chorus unless they are
// shared and, past the `ready` synthesizers made ahead, a font load, so
// short or light pieces stay on fewer; the ones made ahead are used anyway
// when the effects are shared, since notes often sound longer than the
// estimate allows.
Grouping group_Parts(std::span<const FrameMessage> ordered, std::int64_t totalFrames, int threads, int rate,
                     int ready, double loadMs, bool sharedEffects) {
  const std::vector<Part> parts = music_Parts(ordered, rate);
  const int cores = usable_Cores() - (sharedEffects ? 1 : 0);
  const int cap = std::clamp(threads > 0 ? threads : cores, 1, kMaxGroups);
  const int most = std::clamp(static_cast<int>(parts.size()), 1, cap);
  const auto startLoad = static_cast<std::int64_t>(loadMs / kNoteMsPerSecond * rate);
  Grouping g;
  g.groups = most;
  if (threads > 0) {
    spread_Parts(parts, kMaxGroups, 0, g);  // even shares, whatever the loads cost
    return g;
  }
  // Fewer groups unless more are clearly faster (a tenth), to spare the cores.
  const int least = sharedEffects ? std::clamp(ready, 1, most) : 1;
  int best = least;
  double bestMs = 0;
  for (int groups = least; groups <= most; ++groups) {
    g.groups = groups;
    const double ms = estimated_Ms(spread_Parts(parts, ready, startLoad, g), totalFrames, rate, sharedEffects,
                                   groups > ready ? loadMs : 0.0);
    if (groups == least || ms < 0.9 * bestMs) {
      best = groups;
      bestMs = ms;
    }
  }
  g.groups = best;
  spread_Parts(parts, ready, startLoad, g);
  return g;
}

// Writeback of the file is started every this many segments (1.5 MB).
constexpr int kWritebackSegments = 48;

// Groups render ahead of the mix by up to this many segments (9 s at
// 44.1 kHz, 3 MB a group), so that a group whose parts are busy for a while
// does not hold up the others: they catch up when it is lighter.
constexpr int kAhead = 48;

// The frames every group renders for one segment. Before synthFrom the mix
// is known to be silent, and nothing is synthesized.
struct Segment {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t synthFrom = 0;
};

// Where a synthesizer made ahead is with its sound font. A render may take
// it while it still loads: its group waits for it on its own thread.
enum LoadState : int { kLoading, kLoaded, kLoadFailed };

bool wait_Loaded(const std::atomic<int>& state) {
  int now = state.load(std::memory_order_acquire);
  while (now == kLoading) {
    state.wait(now);
    now = state.load(std::memory_order_acquire);
  }
  return now == kLoaded;
}

// ---- one reverb and one chorus for all groups -----------------------------

struct EffectsPlugin {
  std::string path;
  BindSends bind = nullptr;
};

// tessar-sends.so in <prefix>/lib/tessarand of the install, else the build
// tree's; loaded once and kept. Without it every group runs its own effects.
const EffectsPlugin& effects_Plugin() {
  static const EffectsPlugin plugin = [] {
    std::vector<std::string> places;
    if (const std::string prefix = install_Prefix(); !prefix.empty())
      places.push_back((std::filesystem::path(prefix) / "lib" / "tessarand" / "tessar-sends.so").string());
#ifdef TES_BUILD_SENDS_PLUGIN
    places.push_back(TES_BUILD_SENDS_PLUGIN);
#endif
    for (const std::string& place : places) {
      void* library = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!library) continue;
      if (auto bind = reinterpret_cast<BindSends>(::dlsym(library, "tessar_BindSends"))) return EffectsPlugin{place, bind};
      ::dlclose(library);
    }
    return EffectsPlugin{};
  }();
  return plugin;
}

// What a group's synthesizer does with the effects: runs its own (Whole),
// hands their inputs to the Effects groups (Notes), or plays no notes and
// runs one effect, the reverb or the chorus, for every Notes group.
enum class Role { Whole, Notes, Effects };

// A Notes group's segment block holds four planes of kSegmentFrames: left,
// right, the reverb's input and the chorus' input; the others' blocks hold
// interleaved stereo.
constexpr std::int64_t kNotesBlockFloats = 4 * kSegmentFrames;
constexpr std::int64_t kStereoBlockFloats = 2 * kSegmentFrames;

// One group of channels: its synthesizer, its messages, its thread and the
// segments it has rendered and the mix has not yet taken.
struct Group {
  explicit Group(Role r, int effect = kReverbInput) : role(r), effectsInput(effect) {}
  const Role role;
  const int effectsInput;  // of an Effects group: kReverbInput or kChorusInput
  const std::int64_t blockFloats = role == Role::Notes ? kNotesBlockFloats : kStereoBlockFloats;
  std::unique_ptr<midi_detail::FluidSynth> fluid = std::make_unique<midi_detail::FluidSynth>();
  std::vector<std::unique_ptr<midi_detail::FluidSynth>> spare;  // made ahead and not needed
  std::vector<FrameMessage> messages;
  std::size_t next = 0;
  // Every sample is written before the mix reads it; the group's own thread
  // touches the pages first. A segment takes the block the mix gave back
  // last, so that only as many blocks are ever touched as the group runs
  // ahead of the mix (a group that keeps pace needs two, not kAhead).
  std::unique_ptr<float[]> blocks = std::make_unique_for_overwrite<float[]>(kAhead * blockFloats);
  std::array<int, kAhead> blockOf{};  // by segment number modulo kAhead
  std::mutex freeMutex;
  std::array<int, kAhead> freeBlocks{};  // given back, a stack
  int freeCount = 0;
  int touched = 0;  // blocks taken so far; the rest are untouched
  std::array<int, kAhead> voices{};  // sounding at the end of each segment
  bool loaded = false;               // the sound font
  const std::atomic<int>* loading = nullptr;  // made ahead, its font perhaps still loading
  std::atomic<int> rendered{0};      // segments
  std::atomic<bool> failed{false};
  std::thread thread;

  float* block(int segment) { return blocks.get() + blockOf[segment % kAhead] * blockFloats; }
  // At most kAhead segments are out at a time, so a block is always left.
  float* take_Block(int segment) {
    std::lock_guard lock(freeMutex);
    blockOf[segment % kAhead] = freeCount > 0 ? freeBlocks[--freeCount] : touched++;
    return block(segment);
  }
  void give_Back(int segment) {
    std::lock_guard lock(freeMutex);
    freeBlocks[freeCount++] = blockOf[segment % kAhead];
  }
};

void synthesize(Group& g, float* block, const Segment& s, std::int64_t from, std::int64_t to) {
  if (to <= from) return;
  const int frames = static_cast<int>(to - from);
  const std::int64_t offset = from - s.start;
  int result = FLUID_OK;
  if (g.role == Role::Notes) {
    // Added to the planes. The effects' right halves stay silent with the
    // effects off: nothing is asked for them.
    float* dry[2] = {block + offset, block + kSegmentFrames + offset};
    float* effects[4] = {block + 2 * kSegmentFrames + offset, nullptr, block + 3 * kSegmentFrames + offset, nullptr};
    result = fluid_synth_process(g.fluid->synth(), frames, 4, effects, 2, dry);
  } else {
    float* at = block + 2 * offset;
    result = fluid_synth_write_float(g.fluid->synth(), frames, at, 0, 2, at, 1, 2);
  }
  if (result != FLUID_OK) g.failed.store(true);
}

void render_Segment(Group& g, int number, const Segment& s) {
  float* block = g.take_Block(number);
  const std::int64_t silentEnd = std::clamp(s.synthFrom, s.start, s.end);
  if (g.role == Role::Notes) {
    for (int plane = 0; plane < 4; ++plane)
      std::fill_n(block + plane * kSegmentFrames, s.end - s.start, 0.0f);
  } else {
    std::fill(block, block + 2 * (silentEnd - s.start), 0.0f);
  }
  std::int64_t done = silentEnd;
  while (g.next < g.messages.size() && g.messages[g.next].frame < s.end) {
    const FrameMessage& m = g.messages[g.next++];
    synthesize(g, block, s, done, m.frame);
    done = std::max(done, m.frame);
    g.fluid->apply(m.message);
  }
  synthesize(g, block, s, done, s.end);
  g.voices[number % kAhead] = fluid_synth_get_active_voice_count(g.fluid->synth());
}

short to_Pcm(float v) {
  const float scaled = std::clamp(v * 32767.0f, -32768.0f, 32767.0f);
  return static_cast<short>(std::lrint(scaled));
}

// The run: the groups render segments on their threads, the calling thread
// mixes them in order, writes them and plans the segments further on.
struct Render {
  std::vector<std::unique_ptr<Group>> groups;
  std::vector<std::int64_t> messageFrames;  // of every message, in order
  SNDFILE* file = nullptr;
  int fd = -1;
  std::int64_t totalFrames = 0;
  int segments = 0;
  std::int64_t quietFrames = 0;
  std::int64_t loudUntil = 0;  // the frame after the last one above kSilence
  std::int64_t written = 0;
  std::array<Segment, kAhead> plans;  // by segment number modulo kAhead
  std::atomic<int> mixed{0};          // segments
  std::atomic<bool> abort{false};
  // Counts every segment a Notes group finishes or fails, and the stop:
  // what the Effects groups wait on for their inputs.
  std::atomic<int> sendProgress{0};
  // Where each Effects group is in its input (kReverbInput, kChorusInput):
  // the segment and the frame in it its synthesizer takes next, -1 for its
  // first synthesized frame. A synthesizer works in blocks and may reach
  // into the next segment.
  struct SendCursor {
    int segment = 0;
    std::int64_t frame = -1;
  };
  std::array<SendCursor, 2> sendCursors{};
  std::vector<float> mix = std::vector<float>(2 * kSegmentFrames);
  std::vector<short> pcm = std::vector<short>(2 * kSegmentFrames);
  bool synthFailed = false;
  bool writeFailed = false;

  Segment segment(int number) const {
    Segment s;
    s.start = std::int64_t{number} * kSegmentFrames;
    s.end = std::min(s.start + kSegmentFrames, totalFrames);
    s.synthFrom = s.start;
    return s;
  }

  std::int64_t first_MessageFrom(std::int64_t frame) const {
    const auto at = std::lower_bound(messageFrames.begin(), messageFrames.end(), frame);
    return at == messageFrames.end() ? totalFrames : *at;
  }

  // With no voice left at the end of the segment just mixed, the mix silent
  // long enough and no message before the planned segment, nothing sounds
  // there until the next message: those frames are written as zeros.
  void plan(int number, int mixedNumber) {
    Segment s = segment(number);
    const std::int64_t mixedEnd = segment(mixedNumber).end;
    const bool voiceLeft = std::any_of(groups.begin(), groups.end(),
                                       [&](const auto& g) { return g->voices[mixedNumber % kAhead] > 0; });
    if (!voiceLeft && mixedEnd - loudUntil >= quietFrames && first_MessageFrom(mixedEnd) >= s.start)
      s.synthFrom = first_MessageFrom(s.start);
    plans[number % kAhead] = s;
  }

  // Every Notes group has rendered the segment; false once one failed or
  // the render stops.
  bool wait_Sends(int number) {
    for (;;) {
      const int progress = sendProgress.load(std::memory_order_acquire);
      bool ready = true;
      for (auto& g : groups) {
        if (g->role != Role::Notes) continue;
        if (g->failed.load()) return false;
        if (g->rendered.load(std::memory_order_acquire) <= number) ready = false;
      }
      if (ready) return true;
      if (abort.load()) return false;
      sendProgress.wait(progress);
    }
  }

  void told_Sends() {
    sendProgress.fetch_add(1, std::memory_order_release);
    sendProgress.notify_all();
  }

  bool wait_For(int number) {
    for (auto& g : groups) {
      int done = g->rendered.load(std::memory_order_acquire);
      while (done <= number && !g->failed.load()) {
        g->rendered.wait(done);
        done = g->rendered.load(std::memory_order_acquire);
      }
      if (g->failed.load()) return false;
    }
    return true;
  }

  bool mix_And_Write(int number) {
    const Segment s = segment(number);
    const std::size_t samples = static_cast<std::size_t>(2 * (s.end - s.start));
    float* out = mix.data();
    std::fill_n(out, samples, 0.0f);
    for (auto& g : groups) {
      const float* in = g->block(number);
      if (g->role == Role::Notes) {
        const float* right = in + kSegmentFrames;
        for (std::size_t i = 0; i < samples / 2; ++i) {
          out[2 * i] += in[i];
          out[2 * i + 1] += right[i];
        }
      } else {
        for (std::size_t i = 0; i < samples; ++i) out[i] += in[i];
      }
    }
    for (auto& g : groups) g->give_Back(number);
    for (std::size_t i = samples; i > 0; --i)
      if (std::fabs(out[i - 1]) >= kSilence) {
        loudUntil = s.start + static_cast<std::int64_t>((i - 1) / 2) + 1;
        break;
      }
    for (std::size_t i = 0; i < samples; ++i) pcm[i] = to_Pcm(out[i]);
    const sf_count_t frames = s.end - s.start;
    if (sf_writef_short(file, pcm.data(), frames) != frames) return false;
    written += frames;
    // The disk takes the file while the rest renders, so that the sync that
    // puts it in place has little left to wait for.
    if ((number + 1) % kWritebackSegments == 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
  }

  void mix_All() {
    for (int number = 0; number < segments && !abort.load(); ++number) {
      if (!wait_For(number)) {
        synthFailed = true;
        break;
      }
      if (!mix_And_Write(number)) {
        writeFailed = true;
        break;
      }
      if (number + kAhead < segments) plan(number + kAhead, number);
      mixed.store(number + 1, std::memory_order_release);
      mixed.notify_all();
    }
    stop_Groups();
  }

  void stop_Groups() {
    abort.store(true);
    mixed.fetch_add(1);
    mixed.notify_all();
    told_Sends();
    for (auto& g : groups)
      if (g->thread.joinable()) g->thread.join();
  }
};

// Adds the Notes groups' effects input for an Effects group's next frames;
// bound as its thread's send source. The inputs of the frames it
// synthesizes, in order, are the frames the Notes groups synthesized: the
// skipped spans are the same for all.
void add_Sends(void* user, int input, float* out, unsigned long frames, float gain) {
  Render& r = *static_cast<Render*>(user);
  Render::SendCursor& at = r.sendCursors[input == kChorusInput ? 1 : 0];
  const std::int64_t plane = (input == kChorusInput ? 3 : 2) * kSegmentFrames;
  auto left = static_cast<std::int64_t>(frames);
  while (left > 0 && at.segment < r.segments) {
    if (!r.wait_Sends(at.segment)) return;
    const Segment& s = r.plans[at.segment % kAhead];
    if (at.frame < 0) at.frame = std::clamp(s.synthFrom, s.start, s.end);
    const std::int64_t n = std::min(left, s.end - at.frame);
    for (auto& g : r.groups) {
      if (g->role != Role::Notes) continue;
      const float* in = g->block(at.segment) + plane + (at.frame - s.start);
      for (std::int64_t i = 0; i < n; ++i) out[i] += gain * in[i];
    }
    out += n;
    left -= n;
    at.frame += n;
    if (at.frame >= s.end) {
      ++at.segment;
      at.frame = -1;
    }
  }
}

void fail_Group(Render& r, Group& g) {
  g.failed.store(true);
  g.rendered.fetch_add(1);
  g.rendered.notify_all();
  r.told_Sends();
}

void render_Group(Render& r, Group& g, const RenderSettings& settings, const std::string& soundFont) {
  midi_detail::load_OnOneThread();
  // One made ahead that failed is put aside (deleted with the others, see
  // run_Group) and made again here, where the failure can still be told.
  if (g.loading && !wait_Loaded(*g.loading)) {
    g.spare.push_back(std::move(g.fluid));
    g.fluid = std::make_unique<midi_detail::FluidSynth>();
    g.loaded = false;
  }
  // Effects groups come set up (see render_Groups).
  const bool effects = g.role == Role::Effects;
  if (!effects && ((!g.fluid->synth() && !g.fluid->make_Synth(settings.sampleRate, settings.gain, kOffline)) ||
                   (!g.loaded && !g.fluid->load_SoundFont(soundFont)))) {
    fail_Group(r, g);
    return;
  }
  if (g.role == Role::Notes) g.fluid->hand_Out_Effects();
  // Bound for this thread only: the plugin runs inside this group's synthesis.
  struct Binding {
    BindSends bind;
    ~Binding() {
      if (bind) bind(nullptr, nullptr);
    }
  } binding{effects ? effects_Plugin().bind : nullptr};
  if (binding.bind) binding.bind(add_Sends, &r);
  for (int number = 0; number < r.segments; ++number) {
    int mixed = r.mixed.load(std::memory_order_acquire);
    while (number >= mixed + kAhead && !r.abort.load()) {
      r.mixed.wait(mixed);
      mixed = r.mixed.load(std::memory_order_acquire);
    }
    if (r.abort.load()) return;
    render_Segment(g, number, r.plans[number % kAhead]);
    if (g.failed.load()) {
      fail_Group(r, g);
      return;
    }
    g.rendered.store(number + 1, std::memory_order_release);
    g.rendered.notify_all();
    if (g.role == Role::Notes) r.told_Sends();
  }
}

void run_Group(Render& r, Group& g, const RenderSettings& settings, const std::string& soundFont) {
  // The synthesizers are deleted once every group has finished (see
  // retire_Groups): deleted while others still played, one of them now and
  // then played garbage under load (the library's shared state).
  render_Group(r, g, settings, soundFont);
}

// ---- deleting the synthesizers of a finished render -----------------------

// Deleting the synthesizers and their sound fonts takes several
// milliseconds; it runs on a thread of its own while the caller finishes
// the file. Anything that makes or plays a render synthesizer waits for it
// first. Made on first use, it goes at exit before the log the deletion
// may still write to, and after the synthesizers made ahead (see prepared).
struct RetiredGroups {
  std::mutex mutex;
  std::thread thread;
  void wait() {
    std::lock_guard lock(mutex);
    if (thread.joinable()) thread.join();
  }
  ~RetiredGroups() { wait(); }
};

RetiredGroups& retired() {
  static RetiredGroups groups;
  return groups;
}

// The sound font loads make many small allocations on threads of their
// own, whose heaps would otherwise grow a page or so at a time: some five
// thousand mprotect calls for a General MIDI font, a tenth of the load.
// Growing by more only makes address space usable; pages come when used.
constexpr int kHeapGrowth = 16 << 20;

// A render's loads grow the heaps by kHeapGrowth at a time (see
// make_Prepared); once its synthesizers are gone the heaps keep only the
// usual margin, and what they held goes back to the system here, beside
// the caller's finish, rather than page by page at exit.
constexpr int kUsualHeapGrowth = 128 << 10;  // the C library's default

void release_Heaps() {
  mallopt(M_TOP_PAD, kUsualHeapGrowth);
  malloc_trim(0);
}

void retire_Groups(std::vector<std::unique_ptr<Group>> groups) {
  std::lock_guard lock(retired().mutex);
  if (retired().thread.joinable()) retired().thread.join();
  try {
    retired().thread = std::thread([done = std::move(groups)]() mutable {
      done.clear();
      release_Heaps();
    });
  } catch (const std::system_error&) {
    // No thread: the groups went with the failed start, here and now.
  }
}

// ---- synthesizers made while the caller does other work -------------------

// A second one is made where cores are spare and the font loads quickly: a
// piece that pays for two groups then starts both at once.
constexpr int kMostPrepared = 2;
constexpr double kMostLoadMsForSecond = 100.0;

struct PreparedSynths {
  std::thread thread;
  std::array<std::unique_ptr<midi_detail::FluidSynth>, kMostPrepared> fluids;
  std::array<std::atomic<int>, kMostPrepared> state{};  // LoadState
  std::atomic<bool> firstMade{false};
  int count = 0;
  std::string soundFont;
  double gain = 0;
  int sampleRate = 0;
  ~PreparedSynths() {
    if (thread.joinable()) thread.join();
  }
};

// Made after the retired groups, so that the thread making these, joined
// at exit, still finds them.
PreparedSynths& prepared() {
  retired();
  static PreparedSynths synths;
  return synths;
}

void set_Loaded(int k, bool loaded) {
  std::atomic<int>& state = prepared().state[k];
  state.store(loaded ? kLoaded : kLoadFailed, std::memory_order_release);
  state.notify_all();
}

// The synthesizers are named when the thread starts: a render may take them
// over from `fluids` while they load.
void make_Loaded(midi_detail::FluidSynth* fluid, int k) {
  const PreparedSynths& p = prepared();
  midi_detail::load_OnOneThread();
  set_Loaded(k, fluid->make_Synth(p.sampleRate, p.gain, kOffline) && fluid->load_SoundFont(p.soundFont));
}

// The first synthesizer is made before the others (it sets up the library's
// shared tables); the fonts then load side by side.
void make_Prepared(midi_detail::FluidSynth* first, midi_detail::FluidSynth* second) {
  PreparedSynths& p = prepared();
  // After the last render's heaps were released, not before.
  midi_detail::wait_ForRetiredSynths();
  mallopt(M_TOP_PAD, kHeapGrowth);
  midi_detail::load_OnOneThread();
  const bool made = first->make_Synth(p.sampleRate, p.gain, kOffline);
  p.firstMade.store(true);
  p.firstMade.notify_all();
  std::thread other;
  if (second && made) {
    try {
      other = std::thread(make_Loaded, second, 1);
    } catch (const std::system_error&) {
      set_Loaded(1, false);
    }
  } else if (second) {
    set_Loaded(1, false);
  }
  set_Loaded(0, made && first->load_SoundFont(p.soundFont));
  if (other.joinable()) other.join();
}

// Once nothing is loading any more, the synthesizers a render took may go.
void wait_ForPrepared() {
  PreparedSynths& p = prepared();
  if (p.thread.joinable()) p.thread.join();
}

// A synthesizer made ahead, handed to a render, perhaps still loading.
struct PreparedSynth {
  std::unique_ptr<midi_detail::FluidSynth> fluid;
  const std::atomic<int>* loading = nullptr;
};

// The prepared synthesizers, first one first, when they were made with
// these settings and the first one has loaded its font (the others may
// still be loading theirs); else they are put away.
std::vector<PreparedSynth> take_Prepared(const RenderSettings& settings, const std::string& soundFont) {
  PreparedSynths& p = prepared();
  const bool fits = p.count > 0 && p.soundFont == soundFont && p.gain == settings.gain &&
                    p.sampleRate == settings.sampleRate;
  std::vector<PreparedSynth> ready;
  if (fits && wait_Loaded(p.state[0])) {
    for (int k = 0; k < p.count; ++k) ready.push_back({std::move(p.fluids[k]), k > 0 ? &p.state[k] : nullptr});
  } else {
    wait_ForPrepared();
    for (auto& fluid : p.fluids) fluid.reset();
  }
  p.count = 0;
  return ready;
}

enum class RenderResult { Done, SynthFailed, WriteFailed };

// One synthesizer playing everything is what the others are measured
// against: one group asked for stays whole.
bool effects_Shared(const RenderSettings& settings) {
  const bool wanted = settings.threads > 0 ? settings.threads > 1 : usable_Cores() > 1;
  return wanted && effects_Plugin().bind;
}

// Renders every frame into the open file.
RenderResult render_Groups(std::span<const FrameMessage> ordered, std::int64_t totalFrames, SNDFILE* file, int fd,
                           const RenderSettings& settings, const std::string& soundFont,
                           std::int64_t& written) {
  const int rate = settings.sampleRate;
  retired().wait();
  const bool shared = effects_Shared(settings);
  // Last: the channels' groups count from 0. The reverb and the chorus on
  // threads of their own (the reverb alone takes longer than a Notes group's
  // share of an example), their synthesizers, which need no sound font, made
  // here while the ones made ahead may still load theirs.
  std::vector<std::unique_ptr<Group>> effects;
  if (shared) {
    for (const int input : {kReverbInput, kChorusInput}) {
      effects.push_back(std::make_unique<Group>(Role::Effects, input));
      midi_detail::FluidSynth& fluid = *effects.back()->fluid;
      if (!fluid.make_Synth(rate, settings.gain, kOffline) || !fluid.take_In_Effects(effects_Plugin().path, input))
        return RenderResult::SynthFailed;  // the synthesizer told why
    }
  }
  std::vector<PreparedSynth> ready = take_Prepared(settings, soundFont);
  const Grouping grouping = group_Parts(ordered, totalFrames, settings.threads, rate,
                                        static_cast<int>(ready.size()), load_Ms(soundFont), shared);

  Render r;
  // Before the groups go, with the synthesizers they took.
  struct PreparedDone {
    ~PreparedDone() { wait_ForPrepared(); }
  } preparedDone;
  r.file = file;
  r.fd = fd;
  r.totalFrames = totalFrames;
  r.segments = static_cast<int>((totalFrames + kSegmentFrames - 1) / kSegmentFrames);
  r.quietFrames = static_cast<std::int64_t>(kQuietSeconds * rate);
  for (int k = 0; k < grouping.groups; ++k) r.groups.push_back(std::make_unique<Group>(shared ? Role::Notes : Role::Whole));
  for (auto& g : effects) r.groups.push_back(std::move(g));
  r.messageFrames.reserve(ordered.size());
  for (const FrameMessage& m : ordered) {
    r.messageFrames.push_back(m.frame);
    const int channel = message_Channel(m.message);
    if (channel >= 0 && is_Note(m.message)) {
      r.groups[grouping.groupOfNote[channel][message_Key(m.message)]]->messages.push_back(m);
    } else {
      const std::uint32_t to = channel >= 0 ? grouping.channelGroups[channel] : ~0u;  // a reset is for every channel
      for (std::size_t k = 0; k < r.groups.size(); ++k)
        if (to & (1u << k)) r.groups[k]->messages.push_back(m);
    }
  }

  // The first synthesizer made sets up the library's shared tables: it is
  // made before the others are made side by side.
  for (std::size_t k = 0; k < ready.size(); ++k) {
    if (k < static_cast<std::size_t>(grouping.groups)) {
      r.groups[k]->fluid = std::move(ready[k].fluid);
      r.groups[k]->loaded = true;
      r.groups[k]->loading = ready[k].loading;
    } else {
      r.groups[0]->spare.push_back(std::move(ready[k].fluid));
    }
  }
  if (ready.empty() && !r.groups[0]->fluid->make_Synth(rate, settings.gain, kOffline)) return RenderResult::SynthFailed;
  for (int k = 0; k < std::min(kAhead, r.segments); ++k) r.plans[k] = r.segment(k);
  for (auto& g : r.groups) {
    try {
      g->thread = std::thread(run_Group, std::ref(r), std::ref(*g), std::cref(settings), std::cref(soundFont));
    } catch (const std::system_error&) {
      midi_detail::set_Error("the synthesizer threads could not be started");
      r.stop_Groups();
      return RenderResult::SynthFailed;
    }
  }
  r.mix_All();
  wait_ForPrepared();
  retire_Groups(std::move(r.groups));
  written = r.written;
  if (r.synthFailed) return RenderResult::SynthFailed;  // the synthesizer told why
  return r.writeFailed ? RenderResult::WriteFailed : RenderResult::Done;
}

}  // namespace

namespace midi_detail {
void wait_ForRetiredSynths() { retired().wait(); }
}  // namespace midi_detail

void midi_PrepareRender(const RenderSettings& settings) {
  PreparedSynths& p = prepared();
  take_Prepared(settings, std::string());  // puts away unused ones
  if (settings.sampleRate < 8000 || settings.sampleRate > 192000) return;
  p.soundFont = settings.soundFont.empty() ? midi_SoundFont() : settings.soundFont;
  if (p.soundFont.empty()) return;
  p.gain = settings.gain;
  p.sampleRate = settings.sampleRate;
  p.count = usable_Cores() >= 3 && load_Ms(p.soundFont) <= kMostLoadMsForSecond ? 2 : 1;
  for (int k = 0; k < p.count; ++k) {
    p.fluids[k] = std::make_unique<midi_detail::FluidSynth>();
    p.state[k].store(kLoading);
  }
  p.firstMade.store(false);
  try {
    p.thread = std::thread(make_Prepared, p.fluids[0].get(), p.count > 1 ? p.fluids[1].get() : nullptr);
  } catch (const std::system_error&) {
    p.count = 0;  // the render makes its own
    return;
  }
  // The first synthesizer sets up the library. Made while the caller starts
  // its platform beside it, it took half as long again, and the font loads
  // that the render waits for start after it; the caller's start is seldom
  // what the render waits for.
  p.firstMade.wait(false);
}

bool midi_RenderWav(std::span<const TimedMidi> messages, int fd, double* seconds) {
  return midi_RenderWav(messages, fd, RenderSettings{}, seconds);
}

bool midi_RenderWav(std::span<const TimedMidi> messages, int fd, const RenderSettings& settings,
                    double* seconds) {
  const int rate = settings.sampleRate;
  if (rate < 8000 || rate > 192000) {
    midi_detail::set_Error("the sample rate must be 8000 to 192000 Hz");
    return false;
  }
  const std::string soundFont = settings.soundFont.empty() ? midi_SoundFont() : settings.soundFont;
  if (soundFont.empty()) {
    midi_detail::set_Error("no General MIDI sound font found (set [MIDI] SoundFont in tessar.ini)");
    return false;
  }

  std::vector<FrameMessage> ordered;
  ordered.reserve(messages.size());
  for (const TimedMidi& m : messages)
    if (midi_detail::message_Length(m.message) > 0) ordered.push_back({frame_At(m.timeMs, rate), m.message});
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const FrameMessage& a, const FrameMessage& b) { return a.frame < b.frame; });
  std::int64_t lastFrame = 0;
  for (const TimedMidi& m : messages) lastFrame = std::max(lastFrame, frame_At(m.timeMs, rate));
  const std::int64_t totalFrames =
      lastFrame + static_cast<std::int64_t>(kRenderTailSeconds * rate);
  if (totalFrames > kMaxFrames) {
    midi_detail::set_Error("the piece is too long for a WAV file");
    return false;
  }

  // Whatever is in the file goes: the render starts it afresh.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    midi_detail::set_Error(std::string("the file cannot take a WAV render: ") + std::strerror(errno));
    return false;
  }
  errno = 0;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::unique_ptr<SNDFILE, SndFileClose> file(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
  if (!file) {
    midi_detail::set_Error(std::string("WAV file: ") + sf_strerror(nullptr));
    return false;
  }

  std::int64_t written = 0;
  const RenderResult rendered = render_Groups(ordered, totalFrames, file.get(), fd, settings, soundFont, written);
  if (rendered == RenderResult::SynthFailed) return false;
  if (rendered == RenderResult::WriteFailed) {
    write_Failed();
    return false;
  }
  if (sf_close(file.release()) != 0) {
    write_Failed();
    return false;
  }
  if (seconds) *seconds = static_cast<double>(written) / rate;
  return true;
}

}  // namespace plat
