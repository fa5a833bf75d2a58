/*
 * Turns a list of timed MIDI events into one PNG picture, in two stages. read_Music first pairs
 * note-ons with note-offs and sorts controller values into streams, measuring time in beats;
 * frame_For then fixes the pitch range and the scale that the draw functions share through Frame.
 * write_PianoRoll works out the full height before it creates the picture, so its sums must agree
 * with the space that draw_Streams and draw_Legend take up. The painting order matters too, since
 * later shapes cover earlier ones. The remaining public functions gather the input from the global
 * MIDI state and the name files, or give the legend as text.
 */
#include "media/piano_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

#include "core/choice_files.h"
#include "midi/event_list.h"
#include "platform/picture_file.h"

namespace tes {

namespace {

using plat::PictureFile;
using plat::PointF;
using plat::Rgba;

constexpr int kChannels = 16;
// Counted from zero, so the legend shows it as channel 10.
constexpr int kDrumChannel = 9;
// Event times are fixed-point beats with 16 fraction bits: a time 98304 ticks after the first
// event is beat 1.5.
constexpr double kTicksPerBeat = 65536.0;
constexpr int kBeatsPerBar = 4;

// Layout, in pixels.
constexpr int kLeft = 56;   // C labels
constexpr int kRight = 16;
constexpr int kDrumNamesWidth = 130;  // right of the roll, when the drum channel plays
constexpr int kFirstDrumNote = 24;
constexpr int kHeader = 58;  // title, tempo, bar numbers
constexpr int kLaneHeight = 46;
constexpr int kLaneGap = 8;
constexpr int kLegendLine = 20;
constexpr int kMaxLanes = 8;
constexpr int kMinRow = 4, kMaxRow = 12;
// The height aimed at, not the one always reached: frame_For limits the row height, so 24 rows
// come out 288 pixels high and 128 rows 512.
constexpr int kRollHeight = 360;
constexpr int kMinNoteSpan = 24;

constexpr Rgba kBackground{252, 252, 250};
constexpr Rgba kInk{34, 34, 40};
constexpr Rgba kFaintInk{110, 110, 120};
constexpr Rgba kBlackKeyRow{236, 236, 240};
constexpr Rgba kBeatLine{218, 218, 226};
constexpr Rgba kBarLine{150, 150, 165};
constexpr Rgba kOctaveLine{175, 175, 190};
constexpr Rgba kLaneBack{244, 244, 246};

// One clear colour per channel; the drum channel gets a dark grey.
constexpr std::array<Rgba, kChannels> kChannelColors{{
    {31, 119, 180}, {255, 127, 14}, {44, 160, 44},  {214, 39, 40},  {148, 103, 189}, {140, 86, 75},
    {227, 119, 194}, {188, 189, 34}, {23, 190, 207}, {70, 70, 80},   {174, 199, 232}, {255, 152, 150},
    {152, 223, 138}, {197, 176, 213}, {219, 219, 141}, {158, 218, 229},
}};

struct Note {
  double start = 0.0, end = 0.0;  // beats from the first event
  int channel = 0, pitch = 0, velocity = 0;
};

struct Stream {
  int channel = 0, controller = 0;  // controller 0 = pitch bend
  std::vector<std::pair<double, int>> points;  // beat, value 0..255
};

// What read_Music hands to the drawing code. A channel with controller events alone is marked in
// `used` while its note count stays 0, so it still gets a legend line.
struct Music {
  std::vector<Note> notes;
  std::vector<Stream> streams;
  double beats = 0.0;  // length
  std::array<int, kChannels> notesPerChannel{};
  std::array<bool, kChannels> used{};
};

// The cast keeps the low 8 bits, so alpha must lie in 0..255; 256 would turn fully transparent.
Rgba with_Alpha(Rgba c, int alpha) { return {c.r, c.g, c.b, static_cast<std::uint8_t>(alpha)}; }
Rgba darker(Rgba c) {
  return {static_cast<std::uint8_t>(c.r * 0.6), static_cast<std::uint8_t>(c.g * 0.6), static_cast<std::uint8_t>(c.b * 0.6),
          255};
}

// Counts semitones up from C, so 61 gives 1 and is black, while 60 gives 0 and is white. The pitch
// must not be negative, or the remainder would be negative too.
bool is_BlackKey(int pitch) {
  const int k = pitch % 12;
  return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// The pattern must hold exactly one conversion for a double. Results longer than 63 characters are
// cut off.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string controller_Name(int controller) {
  switch (controller) {
    case 0: return "Pitch bend";
    case 1: return "Mod wheel";
    case 5: return "Portamento time";
    case 7: return "Volume";
    case 10: return "Pan";
    case 11: return "Expression";
    case 16: return "General 1";
    case 17: return "General 2";
    case 64: return "Hold";
    case 65: return "Portamento";
    case 66: return "Sostenuto";
    case 67: return "Soft";
    case 91: return "Reverb";
    case 92: return "Tremolo";
    case 93: return "Chorus";
    case 94: return "Celeste";
    default: return "Controller " + std::to_string(controller);
  }
}

// The events as notes and controller streams; the part after the beat
// limit, which the player does not play, is left out as the player does.
Music read_Music(const PianoRollInput& in) {
  Music music;
  if (in.events.empty()) return music;
  const std::uint32_t first = event_Time(in.events.front());
  const std::uint64_t limit = in.maxBeats > 0 ? std::uint64_t(in.maxBeats) * 65536 : 0;
  // Both maps hold indexes rather than pointers, because the vectors move their elements as they
  // grow.
  std::map<std::pair<int, int>, std::size_t> sounding;  // channel, pitch -> note
  std::map<std::pair<int, int>, std::size_t> streamOf;  // channel, controller -> stream
  double last = 0.0;
  // A very long gap can put a later event back at beat 0 (see the tick conversion below), so the
  // end is kept from falling before the start.
  auto end_Note = [&](std::size_t k, double at) {
    music.notes[k].end = std::max(at, music.notes[k].start);
  };
  for (const MidiEvent& e : in.events) {
    const std::uint32_t time = event_Time(e);
    if (e.channel >= kChannels) continue;  // never sent
    // As the player times it: a gap too long for 32 bits counts as none.
    const auto ticks = static_cast<std::int32_t>(time - first);
    const double beat = ticks > 0 ? ticks / kTicksPerBeat : 0.0;
    last = std::max(last, beat);
    const int ch = e.channel;
    // A nonzero note number marks a note event. With note 0 the velocity field carries the
    // controller number instead, and `value` its new setting.
    if (e.note != 0) {
      const auto key = std::make_pair(ch, static_cast<int>(e.note));
      // Any event for a pitch that is already sounding ends that note, whether it is a note-off
      // (velocity 0) or a new strike. A strike at beat 1 and another at beat 2 therefore give two
      // notes, the first lasting one beat.
      if (auto it = sounding.find(key); it != sounding.end()) {
        end_Note(it->second, beat);
        sounding.erase(it);
      }
      if (e.velocity != 0) {
        sounding[key] = music.notes.size();
        // The end equals the start for now; it is set by the next event for this pitch or, failing
        // that, after the loop.
        music.notes.push_back({beat, beat, ch, e.note & 0x7F, e.velocity & 0x7F});
        ++music.notesPerChannel[static_cast<std::size_t>(ch)];
        music.used[static_cast<std::size_t>(ch)] = true;
      }
    } else {
      const auto key = std::make_pair(ch, static_cast<int>(e.velocity));
      auto it = streamOf.find(key);
      // Streams are numbered in the order they first appear, which later decides which of them get
      // a lane.
      if (it == streamOf.end()) {
        it = streamOf.emplace(key, music.streams.size()).first;
        music.streams.push_back({ch, e.velocity, {}});
      }
      music.streams[it->second].points.emplace_back(beat, e.value);
      music.used[static_cast<std::size_t>(ch)] = true;
    }
    // Tested after the event has been taken in, so the first event past the limit still counts and
    // can lengthen the piece. The limit is held against the raw event time, not the time since the
    // first event.
    if (limit > 0 && time > limit) break;
  }
  // Notes still sounding at the end stop with the piece.
  music.beats = std::max(1.0, std::ceil(last + 1e-9));
  for (const auto& [key, k] : sounding) end_Note(k, music.beats);
  return music;
}

struct Frame {
  int width = kPianoRollWidth;
  double plotLeft = kLeft, plotRight = kPianoRollWidth - kRight;
  double rollTop = kHeader, rollBottom = kHeader + kRollHeight;
  int lowPitch = 48, highPitch = 72;  // inclusive
  double row = 10.0;
  double beats = 1.0;
  // Beat 0 lies on the left edge of the plot and `beats` on the right edge; everything placed in
  // time goes through here, so the grid, notes and curves stay aligned.
  double x(double beat) const { return plotLeft + (plotRight - plotLeft) * beat / beats; }
  double y(int pitch) const { return rollTop + (highPitch - pitch) * row; }  // top of the pitch's row
};

Frame frame_For(const Music& music) {
  Frame f;
  f.beats = music.beats;
  // The room for drum names is taken from the plot, which shrinks from 1128 to 998 pixels. This
  // has to happen before x() is used, as it scales by plotRight.
  if (music.notesPerChannel[kDrumChannel] > 0) f.plotRight -= kDrumNamesWidth;
  if (!music.notes.empty()) {
    int low = 127, high = 0;
    for (const Note& n : music.notes) {
      low = std::min(low, n.pitch);
      high = std::max(high, n.pitch);
    }
    // Whole octaves, and at least two of them, so the C lines frame the music.
    low = std::max(0, low - low % 12);
    // Rounds up to the B that ends the octave, or to 127, where the topmost octave is incomplete.
    high = std::min(127, high + (11 - high % 12));
    // Adds octaves below first, then above once there is no room below. Notes 60 to 67 become 60
    // to 71 after rounding, 12 rows, and one step down makes that 48 to 71, the 24 rows needed.
    while (high - low + 1 < kMinNoteSpan) {
      if (low >= 12) low -= 12;
      else if (high <= 115) high += 12;
      else break;
    }
    f.lowPitch = low;
    f.highPitch = high;
  }
  const int span = f.highPitch - f.lowPitch + 1;
  // 24 rows would get 15 pixels each and are held to 12; all 128 would get 2.8 and are raised to
  // 4. The bottom edge follows from the row height, so the roll grows or shrinks and no pitch is
  // cut off.
  f.row = std::clamp(static_cast<double>(kRollHeight) / span, static_cast<double>(kMinRow), static_cast<double>(kMaxRow));
  f.rollBottom = f.rollTop + f.row * span;
  return f;
}

// Right only for multiples of 12, which is what draw_PitchGrid passes: 60 gives C4 and 0 gives
// C-1.
std::string pitch_Name(int pitch) { return "C" + std::to_string(pitch / 12 - 1); }

// Bars are numbered where there is room; beats get faint lines while they
// are far enough apart.
void draw_TimeGrid(PictureFile& pic, const Frame& f, double bottom) {
  const double beatPx = (f.plotRight - f.plotLeft) / f.beats;
  const double barPx = beatPx * kBeatsPerBar;
  // Doubles the step until labels are at least 34 pixels apart. With 256 beats on 1128 pixels a
  // bar is 17.6 pixels wide, so every second bar is numbered; the upper bound stops the doubling
  // well before an int overflows.
  int labelEvery = 1;
  while (barPx * labelEvery < 34 && labelEvery < (1 << 20)) labelEvery *= 2;
  const int totalBeats = static_cast<int>(std::ceil(f.beats));
  for (int b = 0; b <= totalBeats; ++b) {
    const double x = f.x(b);
    const bool bar = b % kBeatsPerBar == 0;
    if (!bar && beatPx < 6) continue;
    pic.line(x, f.rollTop, x, bottom, bar ? kBarLine : kBeatLine, 1.0);
    const int barNumber = b / kBeatsPerBar;
    // The line at the very end closes the last bar and starts no new one, so it gets no number.
    if (bar && barNumber % labelEvery == 0 && b < totalBeats) pic.text(x + 3, f.rollTop - 16, std::to_string(barNumber + 1), kFaintInk, 11);
  }
}

void draw_PitchGrid(PictureFile& pic, const Frame& f) {
  for (int p = f.lowPitch; p <= f.highPitch; ++p) {
    if (is_BlackKey(p)) pic.fill_Rect(f.plotLeft, f.y(p), f.plotRight - f.plotLeft, f.row, kBlackKeyRow);
  }
  // A second pass, so that the octave lines lie on top of the shaded rows instead of being painted
  // over by them.
  for (int p = f.lowPitch; p <= f.highPitch; ++p) {
    if (p % 12 != 0) continue;
    // The lower edge of the C row is the border to the B beneath it, where one octave ends and the
    // next begins.
    const double bottomOfC = f.y(p) + f.row;
    pic.line(f.plotLeft, bottomOfC, f.plotRight, bottomOfC, kOctaveLine, 1.0);
    const int size = 11;
    pic.text(f.plotLeft - 8 - pic.text_Width(pitch_Name(p), size, true), bottomOfC - f.row / 2 - size / 2.0 - 1,
             pitch_Name(p), kInk, size, true);
  }
}

void draw_Notes(PictureFile& pic, const Frame& f, const Music& music) {
  // Short hits stay visible as small blocks.
  const double minWidth = 5.0;
  for (const Note& n : music.notes) {
    const Rgba color = kChannelColors[static_cast<std::size_t>(n.channel)];
    const double x0 = f.x(n.start);
    // One pixel is taken off the width so that repeated notes of one pitch do not run together.
    // The opacity below is 110 plus the velocity, from 111 to 237, which fits in 8 bits and leaves
    // overlapping notes visible.
    const double w = std::max(minWidth, f.x(n.end) - x0 - 1);
    const double y = f.y(n.pitch) + 0.5;
    const double h = std::max(2.0, f.row - 1);
    // Louder notes are drawn stronger.
    pic.fill_Rect(x0, y, w, h, with_Alpha(color, 110 + n.velocity));
    pic.fill_Rect(x0, y, std::min(2.0, w), h, darker(color));
  }
}

// The names of the drum sounds played, beside their rows.
void draw_DrumNames(PictureFile& pic, const Frame& f, const Music& music, const PianoRollInput& in) {
  std::array<bool, 128> played{};
  for (const Note& n : music.notes) {
    if (n.channel == kDrumChannel) played[static_cast<std::size_t>(n.pitch)] = true;
  }
  // The text shrinks with the rows: 12-pixel rows use size 11, 4-pixel rows size 5.
  const int size = std::min(11, static_cast<int>(f.row) + 1);
  for (int p = f.lowPitch; p <= f.highPitch; ++p) {
    if (!played[static_cast<std::size_t>(p)]) continue;
    const std::string name = static_cast<std::size_t>(p) < in.drumNames.size() && !in.drumNames[static_cast<std::size_t>(p)].empty()
                                 ? in.drumNames[static_cast<std::size_t>(p)]
                                 : "Note " + std::to_string(p);
    pic.text(f.plotRight + 6, f.y(p) + (f.row - size) / 2 - 1, name, kFaintInk, size);
  }
}

// Controller streams as steps held until the next value, one lane each.
double draw_Streams(PictureFile& pic, const Frame& f, const Music& music, double top) {
  const std::size_t lanes = std::min<std::size_t>(music.streams.size(), kMaxLanes);
  for (std::size_t k = 0; k < lanes; ++k) {
    const Stream& s = music.streams[k];
    const double laneTop = top + k * (kLaneHeight + kLaneGap);
    pic.fill_Rect(f.plotLeft, laneTop, f.plotRight - f.plotLeft, kLaneHeight, kLaneBack);
    const Rgba color = kChannelColors[static_cast<std::size_t>(s.channel)];
    std::vector<PointF> points;
    // Keeps 3 pixels free at both edges of the lane: value 0 lies 43 pixels below its top and 255
    // lies 3 below.
    auto y_Of = [&](int v) { return laneTop + kLaneHeight - 3 - (kLaneHeight - 6) * v / 255.0; };
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      const double x = f.x(s.points[i].first);
      const double y = y_Of(s.points[i].second);
      // A corner at the old height comes before each new value, giving a step rather than a slope.
      // Values 0 and then 255 yield three points: the start, the corner and the top of the jump.
      if (!points.empty()) points.push_back({x, points.back().y});
      points.push_back({x, y});
    }
    if (!points.empty()) points.push_back({f.plotRight, points.back().y});
    pic.polyline(points, color, 1.4);
    const std::string label = "Ch " + std::to_string(s.channel + 1) + "  " + controller_Name(s.controller);
    pic.text(f.plotLeft + 4, laneTop + 2, label, kFaintInk, 10);
  }
  // Streams beyond the eighth are only counted in a line of text. The 16 pixels for it are also
  // part of lanesHeight in write_PianoRoll; change both together.
  if (music.streams.size() > lanes) {
    const std::string more = "+ " + std::to_string(music.streams.size() - lanes) + " more controller streams";
    pic.text(f.plotLeft, top + lanes * (kLaneHeight + kLaneGap), more, kFaintInk, 10);
    return top + lanes * (kLaneHeight + kLaneGap) + 16;
  }
  return top + lanes * (kLaneHeight + kLaneGap);
}

std::string program_Name(const PianoRollInput& in, int channel) {
  if (channel == kDrumChannel) return "Percussion";
  const int program = in.programs[static_cast<std::size_t>(channel)];
  // Program numbers outside 0..127 fall back to the first program; only negative ones get the
  // remark added below.
  const int shown = program >= 0 && program <= 127 ? program : 0;
  std::string name = static_cast<std::size_t>(shown) < in.programNames.size()
                         ? in.programNames[static_cast<std::size_t>(shown)]
                         : "Program " + std::to_string(shown + 1);
  // The synthesizer starts every channel on the first program.
  if (program < 0) name += " (no program set)";
  return name;
}

// One line per channel that has events, in channel order.
std::vector<std::pair<int, std::string>> legend_Lines(const Music& music, const PianoRollInput& in) {
  std::vector<std::pair<int, std::string>> lines;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!music.used[static_cast<std::size_t>(ch)]) continue;
    const int notes = music.notesPerChannel[static_cast<std::size_t>(ch)];
    lines.emplace_back(ch, "Channel " + std::to_string(ch + 1) + ": " + program_Name(in, ch) + "  (" +
                               std::to_string(notes) + (notes == 1 ? " note)" : " notes)"));
  }
  return lines;
}

void draw_Legend(PictureFile& pic, const Frame& f, const Music& music, const PianoRollInput& in, double top) {
  // Entries fill two columns row by row, so the third channel starts the second row. legend_Rows
  // reserves height by the same rule: three channels need (3 + 1) / 2 = 2 rows.
  const double columnWidth = (f.plotRight - f.plotLeft) / 2;
  int k = 0;
  for (const auto& [ch, text] : legend_Lines(music, in)) {
    const double x = f.plotLeft + (k % 2) * columnWidth;
    const double y = top + (k / 2) * kLegendLine;
    pic.fill_Rect(x, y + 2, 22, 12, kChannelColors[static_cast<std::size_t>(ch)]);
    pic.text(x + 30, y, text, kInk, 12);
    ++k;
  }
}

int legend_Rows(const Music& music) {
  int used = 0;
  for (bool u : music.used) used += u;
  return (used + 1) / 2;
}

void draw_Header(PictureFile& pic, const Frame& f, const Music& music, const PianoRollInput& in) {
  pic.text(f.plotLeft, 8, in.title.empty() ? std::string("Event list") : in.title, kInk, 15, true);
  // A tempo of 0 or less is taken as 1, which keeps the division below valid. At 120 BPM, 10 beats
  // last 5.0 seconds and fill 3 bars, as a started bar counts whole.
  const int bpm = std::max(in.tempoBpm, 1);
  const double seconds = music.beats * 60.0 / bpm;
  const int bars = static_cast<int>(std::ceil(music.beats / kBeatsPerBar));
  const std::string facts = std::to_string(bpm) + " BPM   " + std::to_string(bars) + (bars == 1 ? " bar" : " bars") +
                            " of 4 beats   " + format("%.1f s", seconds) + "   " +
                            std::to_string(music.notes.size()) + " notes";
  pic.text(f.plotRight - pic.text_Width(facts, 12), 10, facts, kFaintInk, 12);
}

}  // namespace

std::vector<std::string> gm_ProgramNames() {
  std::vector<std::string> names;
  std::ifstream in(choiceFile_Path("gen_midi.asc"));
  std::string line;
  bool first = true;
  while (names.size() < 128 && std::getline(in, line)) {
    // getline removes only the line feed, so the carriage return of a file with Windows line ends
    // would otherwise stay in the name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines and lines starting with '$' use up no number, so the names keep their place
    // whatever stands between them.
    if (line.empty() || line[0] == '$') continue;
    if (first) {  // "no program"
      first = false;
      continue;
    }
    names.push_back(line);
  }
  // Also covers a file that cannot be opened: nothing is read and all 128 names are numbered ones.
  for (std::size_t k = names.size(); k < 128; ++k) names.push_back("Program " + std::to_string(k + 1));
  return names;
}

std::vector<std::string> pianoRoll_Legend(const PianoRollInput& in) {
  std::vector<std::string> texts;
  for (auto& line : legend_Lines(read_Music(in), in)) texts.push_back(std::move(line.second));
  return texts;
}

std::vector<std::string> gm_DrumNames() {
  // The empty names at the front make the first line read land on note 24. Unlike the program
  // list, no entry is skipped here.
  std::vector<std::string> names(kFirstDrumNote);
  std::ifstream in(choiceFile_Path("drumset.asc"));
  std::string line;
  while (names.size() < 128 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '$') continue;
    names.push_back(line);
  }
  // Notes without a line in the file get an empty name, which draw_DrumNames replaces with "Note"
  // and the number.
  names.resize(128);
  return names;
}

PianoRollInput pianoRoll_Input(std::string title) {
  PianoRollInput in;
  // Whole events only, never more than the list holds.
  const std::uint32_t count =
      eventList != nullptr ? std::min<std::uint32_t>(eventListBytes / sizeof(MidiEvent), kMaxEvents) : 0;
  // A view of the global event list, not a copy: the list must stay in place and unchanged for as
  // long as the returned input is used.
  in.events = std::span<const MidiEvent>(eventList, count);
  in.tempoBpm = midiState.tempoBpm;
  in.maxBeats = midiState.maxBeats;
  in.programs = midiState.programTable;
  in.programNames = gm_ProgramNames();
  in.drumNames = gm_DrumNames();
  in.title = std::move(title);
  return in;
}

std::string write_PianoRoll(const std::string& path, const PianoRollInput& in) {
  const Music music = read_Music(in);
  Frame f = frame_For(music);
  const std::size_t lanes = std::min<std::size_t>(music.streams.size(), kMaxLanes);
  const double lanesTop = f.rollBottom + 14;
  const double lanesHeight = lanes * (kLaneHeight + kLaneGap) + (music.streams.size() > lanes ? 16 : 0);
  const double legendTop = lanesTop + lanesHeight + 8;
  // With two streams, four channels and 24 rows the roll ends at 346, the lanes start at 360, the
  // legend starts at 476 and the picture is 528 pixels high. One legend row is kept even when no
  // channel is used.
  const int height = static_cast<int>(legendTop + std::max(1, legend_Rows(music)) * kLegendLine + 12);

  PictureFile pic(f.width, height, kBackground);
  draw_Header(pic, f, music, in);
  draw_PitchGrid(pic, f);
  // The grid lines run on through the lanes so that the curves can be read against the bars; the
  // gap after the last lane is left out.
  draw_TimeGrid(pic, f, lanes > 0 ? lanesTop + lanesHeight - kLaneGap : f.rollBottom);
  draw_Notes(pic, f, music);
  draw_DrumNames(pic, f, music, in);
  pic.line(f.plotLeft, f.rollTop, f.plotLeft, f.rollBottom, kInk, 1.0);
  pic.line(f.plotLeft, f.rollBottom, f.plotRight, f.rollBottom, kInk, 1.0);
  draw_Streams(pic, f, music, lanesTop);
  if (music.notes.empty() && music.streams.empty())
    pic.text(f.plotLeft + 12, f.rollTop + 12, "No events: the network made no music.", kFaintInk, 14);
  draw_Legend(pic, f, music, in, legendTop);
  if (!pic.save_Png(path)) return "the picture could not be written";
  return {};
}

}  // namespace tes
