// The capture writer: the event list as a format 1 Standard MIDI File with
// one track per channel that carries events, 256 ticks per beat.
//
// The file is written beside its target under a temporary name and renamed
// over it only when every byte got out, so a failed write leaves no
// half-written file and keeps an older capture of that name.
#include "midi/midi_file_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "gen_file/replacing_file.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"

namespace tes {

namespace {

constexpr std::uint16_t kDivision = 256;
constexpr std::uint8_t kLeadDelta = 0x02;  // before the tempo, program and closing events
// The tempo field has three bytes: tempos below about 3.6 beats per minute
// do not fit and are written as the slowest tempo the field holds.
constexpr std::uint32_t kMaxTempoMicros = 0xFFFFFF;
constexpr std::uint64_t kMaxChunkLength = 0xFFFFFFFF;

std::uint32_t tempo_Micros(int bpm) {
  const std::uint32_t micros = 60000000u / static_cast<std::uint32_t>(std::max(bpm, 1));
  return std::min(micros, kMaxTempoMicros);
}

// Counts the bytes of a track (first pass).
struct ByteCounter {
  std::uint64_t count = 0;
  void put(std::uint8_t) { ++count; }
};

// Writes them (second pass).
struct FileBytes {
  std::FILE* file;
  void put(std::uint8_t b) { std::fputc(b, file); }
};

template <typename Out>
void put_Number(Out& out, std::uint32_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.put(static_cast<std::uint8_t>(value >> (8 * k)));
}

// A variable-length quantity: 7 bits a byte, most significant group first,
// the high bit set on all bytes but the last.
template <typename Out>
void put_Delta(Out& out, std::uint32_t ticks) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(ticks & 0x7F);
    ticks >>= 7;
  } while (ticks != 0);
  while (n > 1) out.put(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.put(groups[0]);
}

template <typename Out>
void put_Message(Out& out, std::uint32_t delta, int status, int data1, int data2) {
  put_Delta(out, delta);
  out.put(static_cast<std::uint8_t>(status));
  out.put(static_cast<std::uint8_t>(data1 & 0x7F));
  out.put(static_cast<std::uint8_t>(data2 & 0x7F));
}

template <typename Out>
void put_Event(Out& out, std::uint32_t delta, const MidiEvent& e) {
  const int channel = e.channel;
  if (e.note == 0) {
    if (e.velocity != 0)
      put_Message(out, delta, 0xB0 + channel, e.velocity, e.value);  // not halved, unlike playback
    else
      put_Message(out, delta, 0xE0 + channel, 0, e.value / 2);
  } else if (e.velocity != 0) {
    put_Message(out, delta, 0x90 + channel, e.note, e.velocity);
  } else {
    put_Message(out, delta, 0x80 + channel, e.note, 0);
  }
}

// Everything of a channel's track between its length and the end-of-track
// event.
template <typename Out>
void put_TrackBody(Out& out, int channel) {
  put_Delta(out, kLeadDelta);
  out.put(0xFF);
  out.put(0x51);
  out.put(0x03);
  put_Number(out, tempo_Micros(midiState.tempoBpm), 3);
  if (midiState.programTable[channel] >= 0) {
    put_Delta(out, kLeadDelta);
    out.put(static_cast<std::uint8_t>(0xC0 + channel));
    out.put(static_cast<std::uint8_t>(midiState.programTable[channel] & 0x7F));
  }

  // The leading events' deltas do not count: event times run from 0.
  std::uint32_t last = 0;
  const std::uint32_t count = eventList ? std::min<std::uint32_t>(eventListBytes / sizeof(MidiEvent), kMaxEvents) : 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const MidiEvent& e = eventList[k];
    if (e.channel != channel) continue;
    const std::uint32_t time = event_Time(e);
    if (midiState.maxBeats > 0 && (time >> 16) > static_cast<std::uint32_t>(midiState.maxBeats)) break;
    const std::uint32_t ticks = time / 256;
    // The list is in time order; were it not, a later event would need a
    // negative delta, which the format cannot hold: it goes at the same tick.
    const std::uint32_t delta = ticks >= last ? ticks - last : 0;
    last = std::max(last, ticks);
    put_Event(out, delta, e);
  }

  put_Message(out, kLeadDelta, 0xB0 + channel, 7, 127);
  put_Message(out, kLeadDelta, 0xB0 + channel, 10, 64);
  put_Message(out, kLeadDelta, 0xB0 + channel, 0, 0);
}

constexpr std::uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};

// Two passes over the same steps: the first counts the bytes for the
// chunk's length, the second writes them.
bool write_Track(std::FILE* file, int channel) {
  ByteCounter counter;
  put_TrackBody(counter, channel);
  const std::uint64_t length = counter.count + sizeof kEndOfTrack;
  if (length > kMaxChunkLength) return false;
  FileBytes out{file};
  std::fputs("MTrk", file);
  put_Number(out, static_cast<std::uint32_t>(length), 4);
  put_TrackBody(out, channel);
  std::fwrite(kEndOfTrack, 1, sizeof kEndOfTrack, file);
  return std::ferror(file) == 0;
}

bool write_Header(std::FILE* file, int tracks) {
  FileBytes out{file};
  std::fputs("MThd", file);
  put_Number(out, 6, 4);
  put_Number(out, 1, 2);  // format 1
  put_Number(out, static_cast<std::uint32_t>(tracks), 2);
  put_Number(out, kDivision, 2);
  return std::ferror(file) == 0;
}

bool write_Tracks(std::FILE* file) {
  int tracks = 0;
  for (const std::int16_t used : midiState.channelUsed) tracks += used != 0;
  if (!write_Header(file, tracks)) return false;
  for (int channel = 0; channel < 16; ++channel) {
    if (midiState.channelUsed[channel] != 0 && !write_Track(file, channel)) return false;
  }
  return true;
}

}  // namespace

int writeMidiFile(const char* fileName) {
  ReplacingFile file(fileName ? fileName : "");
  if (!file) {
    std::fputs("error! Can't open MID file for output\n", stdout);
    return 1;
  }
  if (!write_Tracks(file.file()) || !file.commit()) {
    std::fputs("error! Can't write MID file\n", stdout);
    return 1;
  }
  return 0;
}

}  // namespace tes
