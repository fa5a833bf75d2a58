/*
 * Reads and writes a text file of key and value lines through one shared state, kvFile, so opening
 * a file first drops the one still open. Written lines go to a ReplacingFile that is committed
 * only when kv_Close is called. Reading keeps two lines: next_Line moves lookahead into current,
 * refills lookahead and hands current to the kv_Get, kv_Find and kv_Expect calls, while kv_PeekHas
 * inspects lookahead without consuming it. Lines are taken strictly in file order, and going back
 * needs a position saved earlier with kv_SavePos.
 */
#include "persist/key_value_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>

namespace tes {

KeyValueFile kvFile;

namespace {

// One of "0123456789.-".
constexpr bool is_NumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

std::string upper_Copy(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values, which a plain char above 127 can be; hence the
  // unsigned cast.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The 24-character date of the time line, in English whatever the locale.
std::string date_Text() {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return "Thu Jan  1 00:00:00 1970";
  char text[64];
  // The day takes three columns with its leading blank, so the 1st gives "Jan  1" and the text
  // stays 24 characters long.
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[local.tm_wday % 7],
                months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                1900 + local.tm_year);
  return text;
}

void put_Key(std::string_view key) {
  const int chars = kvFile.keyWidth - 1;
  // The key may be shorter than the precision, so printf needs the terminating zero that a
  // string_view does not promise.
  const std::string cut(key.substr(0, static_cast<std::size_t>(chars)));
  std::fprintf(kvFile.file, "%-*.*s%c", chars, chars, cut.c_str(), kvFile.separator);
}

bool writing() { return kvFile.mode == KvMode::Writing && kvFile.file != nullptr; }
bool reading() { return kvFile.mode == KvMode::Reading && kvFile.file != nullptr; }

// Drops a file left open: a write that was never closed is not finished,
// so it must not replace its target.
void drop_OpenFile() {
  if (kvFile.file == nullptr) return;
  if (kvFile.mode == KvMode::Writing) {
    kvFile.output.reset();
    // With the pointer cleared, kv_Close below neither commits nor closes the stream and just
    // resets the state.
    kvFile.file = nullptr;
  }
  kv_Close();
}

// Reads one line of at most 255 characters, its line end (LF, CR or CR LF)
// kept as one line feed; a longer line comes as several, `ended` false for
// all but the last piece. A last line without a line end is a line. False
// when the file has no more. Only this thread reads the file, so no lock.
bool read_Line(std::array<char, kKvLineBytes>& line, bool& ended) {
  std::FILE* f = kvFile.file;
  std::size_t n = 0;
  ended = false;
  // One byte stays free for the terminator. A text of exactly 255 characters fills the line before
  // its line feed is seen, and that line feed then comes as a piece of its own.
  while (n < kKvLineBytes - 1) {
    const int c = getc_unlocked(f);
    if (c == EOF) {
      ended = n > 0;
      break;
    }
    if (c == '\n' || c == '\r') {
      if (c == '\r') {
        const int next = getc_unlocked(f);
        // After a lone CR the character just read already belongs to the next line, so it goes
        // back.
        if (next != '\n' && next != EOF) std::ungetc(next, f);
      }
      line[n++] = '\n';
      ended = true;
      break;
    }
    line[n++] = static_cast<char>(c);
  }
  line[n] = '\0';
  if (n == 0) return false;
  ++kvFile.lineNumber;
  return true;
}

bool file_Done() { return kvFile.file == nullptr || std::feof(kvFile.file) != 0; }

// No line follows the current one.
bool at_End() { return !kvFile.lookaheadValid && file_Done(); }

// The first call after opening or kv_RestorePos must fill current from the file, since lookahead
// holds nothing yet; later calls shift lookahead down.
void advance_Line() {
  if (kvFile.firstRead) {
    kvFile.currentValid = read_Line(kvFile.current, kvFile.currentEnded);
    kvFile.firstRead = false;
  } else {
    kvFile.current = kvFile.lookahead;
    kvFile.currentValid = kvFile.lookaheadValid;
    kvFile.currentEnded = kvFile.lookaheadEnded;
  }
  kvFile.lookaheadValid = !file_Done() && read_Line(kvFile.lookahead, kvFile.lookaheadEnded);
  // kv_PeekHas searches this buffer without checking lookaheadValid, so an old line left here
  // would still be found.
  if (!kvFile.lookaheadValid) kvFile.lookahead[0] = '\0';
}

// The next line that is not a comment; null when the file is done.
const char* next_Line() {
  if (!reading()) return nullptr;
  // A caller that has checked the key sets pushBack to have the same line handed out once more for
  // its value.
  if (kvFile.pushBack) {
    kvFile.pushBack = false;
    return kvFile.currentValid ? kvFile.current.data() : nullptr;
  }
  if (at_End() && !kvFile.firstRead) return nullptr;
  do {
    advance_Line();
  } while (kvFile.currentValid && kvFile.current[0] == '$' && !at_End());
  // A comment that happens to be the last line is still a comment.
  if (!kvFile.currentValid || kvFile.current[0] == '$') return nullptr;
  return kvFile.current.data();
}

// Leading blanks of the line are skipped, so the key is given without them: "outputs" matches "
// outputs". The comparison is case-sensitive and a prefix is enough.
bool begins_WithKey(const char* line, std::string_view key) {
  while (*line != '\0' && static_cast<unsigned char>(*line) <= 32) ++line;
  return std::strncmp(line, key.data(), key.size()) == 0;
}

// The value text of a line with trailing blanks and control characters cut.
bool value_Text(const char* line, std::string_view& out) {
  const char* value = kv_ValueOf(line, kvFile.separator);
  if (value == nullptr) return false;
  std::size_t n = std::strlen(value);
  while (n > 0 && static_cast<unsigned char>(value[n - 1]) <= 32) --n;
  // The view points into `line` and is good only until that buffer is overwritten.
  out = std::string_view(value, n);
  return true;
}

// Fills `values` from the value text of a line. Without a line or a separator it returns 1 and
// leaves them untouched; an empty value is no failure and gives zeros.
template <typename T>
int read_Values(const char* line, std::span<T> values) {
  std::string_view text;
  if (line == nullptr || !value_Text(line, text)) return 1;
  std::array<std::int64_t, 64> parsed{};
  const std::size_t n = std::min(values.size(), parsed.size());
  kv_ParseNumbers(text, std::span<std::int64_t>(parsed.data(), n));
  // 32-bit values saturate; 16-bit words keep their low 16 bits, so that a
  // connection word of a slot above 127 reads back whether it was written
  // signed or unsigned.
  for (std::size_t i = 0; i < n; ++i) {
    // For a 16-bit word the text 40000 passes the clamp and is then narrowed to -25536, the same
    // word that the text -25536 gives.
    const std::int64_t v = std::clamp<std::int64_t>(parsed[i], std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    values[i] = static_cast<T>(static_cast<std::int32_t>(v));
  }
  // At most 64 numbers are parsed; places beyond that are zeroed.
  for (std::size_t i = n; i < values.size(); ++i) values[i] = 0;
  return 0;
}

}  // namespace

// ---- line helpers ------------------------------------------------------

const char* kv_ValueOf(const char* line, char separator) {
  for (const char* p = line; *p != '\0'; ++p) {
    if (*p == separator) {
      ++p;
      while (*p == ' ') ++p;
      // Only the first separator counts, so a value may contain more of them. With nothing after
      // it the result is an empty text, not null.
      return p;
    }
    if (static_cast<unsigned char>(*p) < 32 && *p != '\t') return nullptr;
  }
  return nullptr;
}

// The first number must stand at the start of the text, apart from blanks; the later ones are
// searched for. So "abc 5" gives 0, 5, and "12.5 7" gives 12, 7, because the rest of a run of
// number characters is skipped.
void kv_ParseNumbers(std::string_view text, std::span<std::int64_t> out) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  // Long digit runs saturate; callers clamp to their own range.
  constexpr std::int64_t limit = std::int64_t{1} << 40;
  std::size_t p = 0;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k > 0) {
      while (p < text.size() && !is_NumberChar(text[p])) ++p;
    }
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    bool negative = false;
    if (p < text.size() && text[p] == '-') {
      negative = true;
      ++p;
    }
    std::int64_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      // Capping at every digit keeps value * 10 far below the 64-bit limit, however long the run
      // is.
      value = std::min(limit, value * 10 + (text[p] - '0'));
      ++p;
    }
    out[k] = negative ? -value : value;
    while (p < text.size() && is_NumberChar(text[p])) ++p;
  }
}

// ---- writing -----------------------------------------------------------

int kv_OpenWrite(const char* path, std::string_view header) {
  drop_OpenFile();
  kvFile.error.clear();
  if (path == nullptr || path[0] == '\0') {
    kvFile.error = std::strerror(ENOENT);
    return 1;
  }
  auto output = std::make_unique<ReplacingFile>(path);
  if (!*output) {
    kvFile.error = output->error();
    return 1;
  }
  // Taken before the move, which leaves `output` empty.
  std::FILE* f = output->file();
  kvFile.output = std::move(output);
  kvFile.file = f;
  kvFile.mode = KvMode::Writing;
  kvFile.keyWidth = 20;
  kvFile.separator = ':';
  std::fprintf(f, "$%s\n", std::string(header).c_str());
  std::fprintf(f, "$Time: %s\n", date_Text().c_str());
  return 0;
}

// The kv_Put calls return no result: without a file open for writing they do nothing, and a failed
// write shows up in the result of kv_Close.
void kv_PutInt(std::string_view key, int value) {
  if (!writing()) return;
  put_Key(key);
  std::fprintf(kvFile.file, "%d\n", value);
}

void kv_PutInts(std::string_view key, std::span<const std::int16_t> values) {
  if (!writing()) return;
  put_Key(key);
  for (const std::int16_t v : values) {
    // The sign takes one of the five columns: -5 is written as "-0005" and 5 as "00005".
    if (v < 0) {
      std::fprintf(kvFile.file, "%4.4d ", static_cast<int>(v));
    } else {
      std::fprintf(kvFile.file, "%5.5d ", static_cast<int>(v));
    }
  }
  std::fputc('\n', kvFile.file);
}

void kv_PutLongs(std::string_view key, std::span<const std::int32_t> values) {
  if (!writing()) return;
  put_Key(key);
  for (const std::int32_t v : values) std::fprintf(kvFile.file, "%5.5ld ", static_cast<long>(v));
  std::fputc('\n', kvFile.file);
}

// The text must contain no line end, or its remainder would be read back as a separate line.
void kv_PutText(std::string_view key, std::string_view text) {
  if (!writing()) return;
  put_Key(key);
  std::fwrite(text.data(), 1, text.size(), kvFile.file);
  std::fputc('\n', kvFile.file);
}

void kv_PutComment(std::string_view text) {
  if (!writing()) return;
  std::fputc('$', kvFile.file);
  std::fwrite(text.data(), 1, text.size(), kvFile.file);
  std::fputc('\n', kvFile.file);
}

// No key is added, so a line meant to be read as values brings its own separator, as in " data:
// 001, 002,".
void kv_PutLine(std::string_view text) {
  if (!writing()) return;
  std::fwrite(text.data(), 1, text.size(), kvFile.file);
  std::fputc('\n', kvFile.file);
}

int kv_Close() {
  int result = 0;
  if (kvFile.file != nullptr) {
    if (kvFile.mode == KvMode::Writing) {
      result = kvFile.output && kvFile.output->commit() ? 0 : 1;
      if (result != 0) kvFile.error = kvFile.output ? kvFile.output->error() : std::string(std::strerror(EBADF));
    } else {
      // Only a reading stream is closed here; a writing one belongs to `output`.
      std::fclose(kvFile.file);
    }
  }
  // `error` and `lineNumber` survive closing: read_OpenedNetwork closes first and then reports
  // kv_Error.
  kvFile.file = nullptr;
  kvFile.mode = KvMode::Closed;
  kvFile.currentValid = false;
  kvFile.pushBack = false;
  kvFile.firstRead = false;
  kvFile.current[0] = '\0';
  kvFile.lookahead[0] = '\0';
  kvFile.lookaheadValid = false;
  kvFile.output.reset();
  return result;
}

// ---- reading -----------------------------------------------------------

namespace {

// Only a plain file is read: a pipe or device could wait for ever or never
// end. Null with kvFile.error set otherwise.
std::FILE* open_Plain(const char* path) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe, before the file type is known; it is
  // taken off again once the file proves to be plain.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    kvFile.error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // The open descriptor is checked rather than the path, so the file tested is the one that is
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    kvFile.error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a plain file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    // The reason is saved before close, which may change errno.
    kvFile.error = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

// A result of 2 leaves the file open, so the caller still has to call kv_Close.
int start_Reading(std::FILE* f, std::string_view headerKey) {
  kvFile.file = f;
  kvFile.mode = KvMode::Reading;
  kvFile.separator = ':';
  kvFile.pushBack = false;
  kvFile.lineNumber = 0;
  kvFile.firstRead = true;
  kvFile.currentValid = false;
  kvFile.lookaheadValid = false;
  kvFile.lookahead[0] = '\0';
  std::array<char, kKvLineBytes> first{};
  bool ended = true;
  if (!read_Line(first, ended)) return 2;
  // currentValid stays false and firstRead true, so the header line is never handed out as data.
  kvFile.current = first;
  const std::string line = upper_Copy(first.data());
  if (line.find(upper_Copy(headerKey)) == std::string::npos) return 2;
  return 0;
}

}  // namespace

int kv_OpenRead(const char* path, std::string_view headerKey) {
  drop_OpenFile();
  kvFile.error.clear();
  if (path == nullptr || path[0] == '\0') {
    kvFile.error = std::strerror(ENOENT);
    return 1;
  }
  std::FILE* f = open_Plain(path);
  if (f == nullptr) return 1;
  return start_Reading(f, headerKey);
}

int kv_OpenReadBytes(std::string_view bytes, std::string_view headerKey) {
  drop_OpenFile();
  kvFile.error.clear();
  // An empty buffer is an empty file, which has no header line.
  static char none = '\n';
  // fmemopen may refuse a size of zero, so a single line feed is opened instead and fails the
  // header check with 2. The const_cast writes nothing, as the stream is read-only.
  std::FILE* f = bytes.empty() ? ::fmemopen(&none, 1, "rb")
                               : ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (f == nullptr) {
    kvFile.error = std::strerror(errno);
    return 1;
  }
  return start_Reading(f, headerKey);
}

int kv_GetInt(int& value) {
  std::int32_t v = 0;
  if (read_Values(next_Line(), std::span<std::int32_t>(&v, 1)) != 0) return 1;
  // Out-of-range values saturate here, unlike the words of kv_GetInts: 70000 becomes 32767.
  value = std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                   std::numeric_limits<std::int16_t>::max());
  return 0;
}

// Lines with other keys are consumed on the way, so a key that is missing uses up the rest of the
// file.
int kv_FindInt(std::string_view key, int& value) {
  for (;;) {
    const char* line = next_Line();
    if (line == nullptr) return 1;
    if (begins_WithKey(line, key)) break;
  }
  kvFile.pushBack = true;
  return kv_GetInt(value);
}

int kv_GetInts(std::span<std::int16_t> values) { return read_Values(next_Line(), values); }

int kv_ExpectInts(std::string_view key, std::span<std::int16_t> values) {
  const char* line = next_Line();
  // A line with another key is consumed as well; pushBack is set only on a match.
  if (line == nullptr || !begins_WithKey(line, key)) return 1;
  kvFile.pushBack = true;
  return read_Values(next_Line(), values);
}

int kv_ExpectLongs(std::string_view key, std::span<std::int32_t> values) {
  const char* line = next_Line();
  if (line == nullptr || !begins_WithKey(line, key)) return 1;
  kvFile.pushBack = true;
  return read_Values(next_Line(), values);
}

int kv_GetText(char* text, std::size_t size) {
  const char* line = next_Line();
  if (line == nullptr) return 1;
  std::string_view value;
  // A line without a value still returns 0, so the caller should set `text` beforehand. Only the
  // first piece of a long line is used here.
  if (text != nullptr && size > 0 && value_Text(line, value)) {
    const std::size_t n = std::min(value.size(), size - 1);
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
  }
  return 0;
}

int kv_GetWholeText(std::string& text) {
  const char* line = next_Line();
  if (line == nullptr) return 1;
  // Copied because advance_Line overwrites the buffer that `line` points to.
  std::string whole = line;
  while (!kvFile.currentEnded && kvFile.lookaheadValid) {
    // next_Line would drop a piece that happens to begin with "$" as a comment. A line of 600
    // characters is joined from pieces of 255, 255 and 90, and trimmed only afterwards, so blanks
    // at the joints survive.
    advance_Line();
    whole += kvFile.current.data();
  }
  std::string_view value;
  if (value_Text(whole.c_str(), value)) text = value;
  return 0;
}

// Finds the key anywhere in the line after the current one, in any letter case, comment lines
// included. Right after opening or kv_RestorePos lookahead is empty and the answer is false.
bool kv_PeekHas(std::string_view key) {
  if (!reading()) return false;
  // Compared in upper case, without copies: this runs for every data line.
  const std::string_view line(kvFile.lookahead.data());
  if (key.size() > line.size()) return false;
  const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  for (std::size_t at = 0; at + key.size() <= line.size(); ++at) {
    std::size_t k = 0;
    while (k < key.size() && upper(line[at + k]) == upper(key[k])) ++k;
    if (k == key.size()) return true;
  }
  return false;
}

void kv_SavePos(KvPosition& position) {
  // The stream is already past the lookahead line, so reading resumes after that one. When
  // read_OpenedNetwork saves its position in a file from write_Network, that line is the "$"
  // separator before the first module.
  position.offset = reading() ? std::ftell(kvFile.file) : 0;
  position.lineNumber = kvFile.lineNumber;
}

void kv_RestorePos(const KvPosition& position) {
  // A negative offset means that ftell failed; the reading position is then left alone.
  if (!reading() || position.offset < 0) return;
  std::clearerr(kvFile.file);
  std::fseek(kvFile.file, position.offset, SEEK_SET);
  kvFile.lineNumber = position.lineNumber;
  // Makes advance_Line read both lines afresh from the new offset instead of shifting in the old
  // lookahead.
  kvFile.firstRead = true;
  kvFile.pushBack = false;
  kvFile.currentValid = false;
  kvFile.lookaheadValid = false;
  kvFile.lookahead[0] = '\0';
}

bool kv_AtEnd() { return reading() ? at_End() : true; }

int kv_LineNumber() { return kvFile.lineNumber; }

const std::string& kv_Error() { return kvFile.error; }

}  // namespace tes
