// The MIDI output device: the embedded synthesizer, a MIDI port, a virtual
// port or the offline recorder, chosen by the [MIDI] Output setting; and the
// offline rendering of timed messages into a WAV file.
//
// A short message packs its bytes into 32 bits, first byte (status) lowest.
// Nothing here throws; failures return false and leave a reason in
// midi_LastError().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct MidiOutputChoice {
  enum Kind { Synth, Port, Virtual, Offline };
  Kind kind = Synth;
  std::string portName;  // Port: part of the port's name
};

// "synth" (also empty), "port:NAME", "virtual" or "offline", in any letter
// case and with blanks around ignored. Nothing for any other text.
std::optional<MidiOutputChoice> parse_MidiOutputChoice(std::string_view setting);

// Closes what was open, then opens the chosen device.
bool midi_Open(const MidiOutputChoice& choice);
// Sends one short message; a closed device ignores it. Bytes that do not
// form a channel or system message are dropped.
void midi_SendShort(std::uint32_t message);
void midi_Close();
bool midi_IsOpen();
// What is open, e.g. "synth (pulseaudio, /usr/share/sounds/sf2/TimGM6mb.sf2)";
// empty when closed.
std::string midi_DeviceName();
// Why the last open or render failed.
std::string midi_LastError();

// The sound font the synthesizer uses: [MIDI] SoundFont of the settings file
// when that file exists, else the first of default-GM.sf2, FluidR3_GM.sf2 and
// TimGM6mb.sf2 in /usr/share/sounds/sf2/ that exists; empty when none does.
std::string midi_SoundFont();

// ---- timed sending (the playback thread) ---------------------------------
// Deadlines are nanoseconds of clock_Ns() (the monotonic clock).

// How long before its deadline the open device wants a timed message: 0 for
// devices that play what they get at once (ALSA ports, the offline device).
std::int64_t midi_LeadNs();
// Sends a message due at deadlineNs. A device that can schedule (JACK MIDI,
// the synthesizer) plays it at that instant; the others send it now. Safe to
// call from the playback thread while the main thread sends live messages.
void midi_SendAt(std::uint32_t message, std::int64_t deadlineNs);
// Forgets timed messages handed over but not yet played, so that a stop is
// heard at once.
void midi_DropPending();
// Every output that can be opened now, in the form [MIDI] Output accepts:
// "synth", "virtual", "port:NAME" for each port, "offline".
std::vector<std::string> midi_ListOutputs();
// What kind of device is open (meaningful only while midi_IsOpen()).
MidiOutputChoice::Kind midi_OpenKind();

// ---- the offline device ------------------------------------------------

struct MidiRecord {
  std::uint32_t timeMs;   // clock_Ms() when it was sent
  std::uint32_t message;
};
// Every message sent to the offline device since it was opened or the record
// cleared (at most kMidiRecordLimit; later ones are not kept).
constexpr std::size_t kMidiRecordLimit = 1u << 20;
std::span<const MidiRecord> midi_Record();
void midi_ClearRecord();

// ---- offline rendering -------------------------------------------------

struct TimedMidi {
  double timeMs;          // from the start of the piece
  std::uint32_t message;
};
constexpr int kRenderSampleRate = 44100;

// How a render sounds: the sound font (empty: midi_SoundFont()), the
// synthesizer's gain (negative: the program's default) and the sample rate.
struct RenderSettings {
  std::string soundFont;
  double gain = -1.0;
  int sampleRate = kRenderSampleRate;
  int threads = 0;  // synthesizers rendering side by side; 0: as many as pay off, one per core at most
};
constexpr double kRenderTailSeconds = 1.0;  // rendered after the last message, for releases

// Renders the messages (in time order) through the synthesizer into a
// 16-bit stereo WAV file (44.1 kHz unless the settings say otherwise), as
// fast as the machine allows. `fd` is an open, seekable file that the render
// fills from its start; it stays open, and putting it in place is the
// caller's. On success `seconds` (when given) is the rendered length: the
// last message's time plus kRenderTailSeconds.
bool midi_RenderWav(std::span<const TimedMidi> messages, int fd, double* seconds = nullptr);
bool midi_RenderWav(std::span<const TimedMidi> messages, int fd, const RenderSettings& settings,
                    double* seconds = nullptr);
// Starts making a synthesizer with its sound font (two where cores are
// spare and the font is small) for a coming render with the same settings,
// on threads of their own, so that the load overlaps other work. Optional:
// the render makes what it misses. Call it before any other synthesizer is
// made. Returns once the first synthesizer is made (a few milliseconds).
void midi_PrepareRender(const RenderSettings& settings = RenderSettings{});

}  // namespace plat
