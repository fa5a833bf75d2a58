// The Standard MIDI File reader behind FromMIDFile: notes and controller
// changes go into the event list, program changes to the MIDI output at
// once; everything else in the file is skipped by its length.
#include "midi/midi_file_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/field_files.h"
#include "base/messages.h"
#include "core/memory_blocks.h"
#include "gen_file/gen_file.h"
#include "midi/event_list.h"
#include "midi/midi_modules.h"
#include "midi/midi_output.h"
#include "midi/note_events.h"
#include "midi/patch_modules.h"

namespace tes {

namespace {

constexpr std::uint64_t kLastBeat = 0xFFFF;

// The bytes of one track, read with their end in view: a read past the end
// marks the track as cut and yields nothing.
class TrackBytes {
 public:
  explicit TrackBytes(std::span<const std::uint8_t> data) : data_(data) {}

  bool at_End() const { return pos_ >= data_.size(); }
  bool cut() const { return cut_; }

  bool byte(int& b) {
    if (at_End()) {
      cut_ = true;
      return false;
    }
    b = data_[pos_++];
    return true;
  }

  // A variable-length quantity of at most 4 bytes.
  bool quantity(std::uint32_t& value) {
    value = 0;
    for (int k = 0; k < 4; ++k) {
      int b = 0;
      if (!byte(b)) return false;
      value = (value << 7) | static_cast<std::uint32_t>(b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    return true;
  }

  bool skip(std::uint64_t n) {
    if (n > data_.size() - pos_) {
      pos_ = data_.size();
      cut_ = true;
      return false;
    }
    pos_ += static_cast<std::size_t>(n);
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool cut_ = false;
};

// Converted events collect in the scratch buffer and are merged into the
// event list whenever it is full, so a track of any length fits.
class EventBatch {
 public:
  void put(const MidiEvent& e) {
    if (count_ == static_cast<std::uint32_t>(kMaxEvents)) flush();
    scratchEvents[count_++] = e;
    ++total_;
  }
  void flush() {
    if (count_ == 0) return;
    listFull_ = mix_ScratchIntoList(count_ * sizeof(MidiEvent), false) || listFull_;
    count_ = 0;
  }
  std::uint32_t total() const { return total_; }
  bool list_Full() const { return listFull_; }

 private:
  std::uint32_t count_ = 0;
  std::uint32_t total_ = 0;
  bool listFull_ = false;
};

// Data bytes of the system common messages (F1..F6) and real-time bytes
// (F8..FE), which have no place in a file but are skipped if found.
int system_DataBytes(int status) {
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 1;
    case 0xF2:
      return 2;
    default:
      return 0;
  }
}

// Program change and channel pressure carry one data byte, the other
// channel messages two.
int channel_DataBytes(int status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

std::uint32_t event_TimeOf(std::uint64_t ticks, int division) {
  const std::uint64_t beat = ticks / static_cast<std::uint64_t>(division);
  // 65535, not 65536: a fraction never reaches the next beat.
  const auto fraction = static_cast<std::uint32_t>(static_cast<double>(ticks % division) * 65535.0 / division);
  return static_cast<std::uint32_t>(beat << 16) | fraction;
}

void mark_Used(int channel) { midiState.channelUsed[channel] = 1; }

// One channel message. A message repeated under running status is the same
// message; only a note off's channel mark depends on how it came.
void put_ChannelMessage(int status, int data1, int data2, bool running, std::uint32_t time, int chanOutput,
                        EventBatch& out) {
  const int channel = chanOutput >= 1 && chanOutput <= 16 ? chanOutput - 1 : status & 0x0F;
  MidiEvent e{};
  set_EventTime(e, time);
  e.channel = static_cast<std::uint8_t>(channel);
  switch (status & 0xF0) {
    case 0x80:
      if (running) mark_Used(channel);
      e.note = static_cast<std::uint8_t>(data1);  // the release velocity is dropped
      break;
    case 0x90:
      mark_Used(channel);
      e.note = static_cast<std::uint8_t>(data1);
      e.velocity = static_cast<std::uint8_t>(data2);
      break;
    case 0xB0:
      mark_Used(channel);
      // Controller 0 (bank select) would read as a pitch bend in the list.
      if (data1 == 0) return;
      e.velocity = static_cast<std::uint8_t>(data1);
      e.value = static_cast<std::uint8_t>(data2);
      out.put(e);
      return;
    case 0xC0:
      mark_Used(channel);
      programChange(data1, channel);
      return;
    default:  // key pressure, channel pressure, pitch bend
      return;
  }
  // Key 0 cannot be told apart from a controller change in the list.
  if (e.note != 0) out.put(e);
}

// An open file and the bytes left in it.
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

class MidiFile {
 public:
  MidiFile(std::FILE* f, std::uint64_t size) : file_(f), left_(size) {}

  std::uint64_t left() const { return left_; }
  bool read(void* into, std::uint64_t n) {
    if (n > left_ || std::fread(into, 1, static_cast<std::size_t>(n), file_.get()) != n) return false;
    left_ -= n;
    return true;
  }
  bool skip(std::uint64_t n) {
    if (n > left_ || std::fseek(file_.get(), static_cast<long>(n), SEEK_CUR) != 0) return false;
    left_ -= n;
    return true;
  }

 private:
  std::unique_ptr<std::FILE, FileClose> file_;
  std::uint64_t left_;
};

std::uint32_t big_Endian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  return v;
}

struct Header {
  int tracks = 0;
  int division = 0;
};

// The header chunk; false (after a diagnostic line) when the file is not a
// MIDI file this reader can time.
bool read_Header(MidiFile& file, Header& header) {
  std::uint8_t chunk[8];
  std::uint8_t body[6];
  if (!file.read(chunk, 8) || std::memcmp(chunk, "MThd", 4) != 0 || big_Endian(chunk + 4, 4) < 6 ||
      !file.read(body, 6) || !file.skip(big_Endian(chunk + 4, 4) - 6)) {
    std::fputs("Error! Not a .MID file\n", stdout);
    return false;
  }
  header.tracks = static_cast<int>(big_Endian(body + 2, 2));
  const std::uint32_t division = big_Endian(body + 4, 2);
  // A negative division counts SMPTE frames, not beats.
  if (division & 0x8000) {
    std::fputs("Error! .MID file timed in SMPTE frames: not read\n", stdout);
    return false;
  }
  if (division == 0) {
    std::fputs("Error! .MID file with 0 ticks per beat: not read\n", stdout);
    return false;
  }
  header.division = static_cast<int>(division);
  return true;
}

void show_TrackError(const char* format, int track) {
  char text[80];
  std::snprintf(text, sizeof text, format, track);
  showError(text);
}

enum class ReadOutcome { Done, Missing, Failed };

struct ReadNotes {
  bool listFull = false;
  bool pastLastBeat = false;
};

// Track i: its chunk, its buffer and its conversion.
ReadOutcome read_Track(MidiFile& file, int i, const Header& header, int chanOutput, ReadNotes& notes) {
  // The file ending where a track should start: fewer tracks than the
  // header says, which ends the read without a message.
  if (file.left() == 0) return ReadOutcome::Missing;
  std::uint8_t chunk[8];
  if (!file.read(chunk, 8)) {
    show_TrackError("Bad .MID file track %d", i);
    return ReadOutcome::Failed;
  }
  // Chunks of other kinds are skipped by their length, as MIDI files may
  // carry them between the tracks.
  while (std::memcmp(chunk, "MTrk", 4) != 0) {
    if (!file.skip(big_Endian(chunk + 4, 4))) {
      show_TrackError("Bad .MID file track %d", i);
      return ReadOutcome::Failed;
    }
    if (file.left() == 0) return ReadOutcome::Missing;
    if (!file.read(chunk, 8)) {
      show_TrackError("Bad .MID file track %d", i);
      return ReadOutcome::Failed;
    }
  }
  const std::uint32_t length = big_Endian(chunk + 4, 4);
  if (length > file.left()) {
    show_TrackError("Bad .MID file track %d", i);
    return ReadOutcome::Failed;
  }
  BlockPtr<std::uint8_t> buffer(static_cast<std::uint8_t*>(alloc_LargeBlock(std::max<std::uint32_t>(length, 1))));
  if (!buffer) {
    show_TrackError("No memory for .MID file track %d", i);
    return ReadOutcome::Failed;
  }
  if (!file.read(buffer.get(), length)) {
    show_TrackError("Bad .MID file track %d", i);
    return ReadOutcome::Failed;
  }
  const TrackResult result = convertTrack(chanOutput, {buffer.get(), length}, header.division);
  notes.listFull = notes.listFull || result.listFull;
  notes.pastLastBeat = notes.pastLastBeat || result.pastLastBeat;
  if (result.end == TrackEnd::Cut) {
    show_TrackError("Bad .MID file track %d", i);
    return ReadOutcome::Failed;
  }
  return ReadOutcome::Done;
}

}  // namespace

TrackResult convertTrack(int chanOutput, std::span<const std::uint8_t> track, int division) {
  TrackResult result;
  if (division <= 0 || scratchEvents == nullptr) return result;
  TrackBytes in(track);
  EventBatch out;
  std::uint64_t ticks = 0;
  int running = 0;  // none yet
  while (!in.at_End()) {
    std::uint32_t delta = 0;
    int s = 0;
    if (!in.quantity(delta) || !in.byte(s)) break;
    ticks += delta;
    if (s == 0xFF) {  // meta event
      int type = 0;
      std::uint32_t length = 0;
      if (!in.byte(type) || !in.quantity(length) || !in.skip(length) || type == 0x2F) break;
      continue;
    }
    if (s == 0xF0 || s == 0xF7) {  // system exclusive, by its length
      std::uint32_t length = 0;
      if (!in.quantity(length) || !in.skip(length)) break;
      continue;
    }
    if (s > 0xF0) {
      if (!in.skip(static_cast<std::uint64_t>(system_DataBytes(s)))) break;
      continue;
    }
    // Meta and system events leave the running status as it was, so files
    // that lean on it across them still read.
    const bool repeated = s < 0x80;
    if (repeated && running == 0) continue;  // a stray data byte
    int data1 = s;
    if (!repeated) {
      running = s;
      if (!in.byte(data1)) break;
    }
    int data2 = 0;
    if (channel_DataBytes(running) == 2 && !in.byte(data2)) break;
    if (ticks / static_cast<std::uint64_t>(division) > kLastBeat) {
      result.pastLastBeat = true;
      break;
    }
    put_ChannelMessage(running, data1 & 0x7F, data2 & 0x7F, repeated, event_TimeOf(ticks, division), chanOutput,
                       out);
  }
  out.flush();
  result.end = in.cut() ? TrackEnd::Cut : TrackEnd::Complete;
  result.events = out.total();
  result.listFull = out.list_Full();
  return result;
}

int readMidiFile(int chanOutput, const char* fileName) {
  std::error_code ec;
  const bool regular = fileName != nullptr && std::filesystem::is_regular_file(fileName, ec);
  const std::uint64_t size = regular ? std::filesystem::file_size(fileName, ec) : 0;
  std::FILE* f = regular && !ec ? std::fopen(fileName, "rb") : nullptr;
  if (f == nullptr) {
    std::fputs("Error! Can't open .MID file\n", stdout);
    return -1;
  }
  MidiFile file(f, size);
  Header header;
  if (!read_Header(file, header)) return 0;

  ReadNotes notes;
  bool failed = false;
  for (int i = 0; i < header.tracks && !failed; ++i)
    failed = read_Track(file, i, header, chanOutput, notes) != ReadOutcome::Done;
  if (!failed) playPending = 1;
  if (notes.listFull) statusLine(".MID file: event list full, later events left out", kMaxEvents);
  if (notes.pastLastBeat) statusLine(".MID file: events past beat 65535 left out");
  return 0;
}

void fire_FromMIDFile(FireLocals& f) {
  std::string name = first_FieldText(f.slot);
  GFstr_lead(name.data());
  name.resize(std::strlen(name.c_str()));
  const FieldFile file = field_FileToRead(name);
  report_Refusal(file);
  if (!file.refusal.empty()) return;
  readMidiFile(f.w[3], file.path.c_str());
}

}  // namespace tes
