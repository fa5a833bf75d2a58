// The key/value text file behind network files, group files and undo
// snapshots: one file open at a time, read and written line by line.
//
// Written lines: the key cut to 19 characters and padded with blanks to 19,
// then ":", then the value. Lines starting with "$" are comments, invisible
// to every read.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gen_file/replacing_file.h"

namespace tes {

enum class KvMode : std::int16_t { Closed, Writing, Reading };

constexpr int kKvLineBytes = 256;  // a line read is at most 255 characters

struct KeyValueFile {
  std::FILE* file = nullptr;
  KvMode mode = KvMode::Closed;
  int keyWidth = 20;
  char separator = ':';
  std::array<char, kKvLineBytes> current{};
  std::array<char, kKvLineBytes> lookahead{};
  bool currentValid = false;  // current holds a line read from the file
  bool lookaheadValid = false;
  // False for the first pieces of a line longer than 255 characters.
  bool currentEnded = true;
  bool lookaheadEnded = true;
  bool firstRead = false;
  bool pushBack = false;
  int lineNumber = 0;
  // Writing: the file is written beside the target under a temporary name
  // and put in its place by kv_Close only when every byte got out.
  std::unique_ptr<ReplacingFile> output;
  // The system's reason when the latest open or close failed.
  std::string error;
};
extern KeyValueFile kvFile;

// A reading position remembered by kv_SavePos.
struct KvPosition {
  long offset = 0;
  int lineNumber = 0;
};

// ---- writing -----------------------------------------------------------

// 0, or 1 when the file cannot be created (or the target exists and may not
// be written). Writes "$header" and "$Time: <date>".
int kv_OpenWrite(const char* path, std::string_view header);
void kv_PutInt(std::string_view key, int value);
void kv_PutInts(std::string_view key, std::span<const std::int16_t> values);
void kv_PutLongs(std::string_view key, std::span<const std::int32_t> values);
void kv_PutText(std::string_view key, std::string_view text);
void kv_PutComment(std::string_view text);
void kv_PutLine(std::string_view text);

// ---- reading -----------------------------------------------------------

// 0 when the file is open and its first line contains headerKey (in any
// letter case); 1 when it cannot be opened (or is no plain file: a pipe
// without a writer would wait for ever); 2 when the first line lacks it.
//
// Lines end with a line feed, a carriage return or both (files from other
// systems); a last line without a line end is read too.
int kv_OpenRead(const char* path, std::string_view headerKey);
// The same for a file's bytes held in memory; they must stay there until
// kv_Close.
int kv_OpenReadBytes(std::string_view bytes, std::string_view headerKey);
// 0, or 1 (value unchanged) when the line has no value or the file is done.
int kv_GetInt(int& value);
int kv_FindInt(std::string_view key, int& value);
int kv_GetInts(std::span<std::int16_t> values);
int kv_ExpectInts(std::string_view key, std::span<std::int16_t> values);
int kv_ExpectLongs(std::string_view key, std::span<std::int32_t> values);
// 0, or 1 when the file is done (text unchanged). A line without a value
// leaves the text unchanged too. At most size - 1 characters are copied.
int kv_GetText(char* text, std::size_t size);
// The same for a text of any length: the pieces of a line longer than 255
// characters are joined again.
int kv_GetWholeText(std::string& text);
bool kv_PeekHas(std::string_view key);
void kv_SavePos(KvPosition& position);
void kv_RestorePos(const KvPosition& position);
bool kv_AtEnd();
int kv_LineNumber();
// Why the latest kv_OpenWrite, kv_OpenRead or writing kv_Close failed.
const std::string& kv_Error();

// Closes the file. When writing: 0 when the whole file was written and put
// in place of the target, 1 when not (the target is then left as it was).
int kv_Close();

// ---- line helpers (shared with the template reader) --------------------

// The value text of a line: after the first separator, blanks skipped; null
// when a control character other than tab comes before the separator or
// there is no separator.
const char* kv_ValueOf(const char* line, char separator = ':');
// Reads out.size() numbers from text as the codec does: the leading integer,
// then each further one after skipping to the next of "0123456789.-";
// missing numbers are 0. Very long digit runs saturate.
void kv_ParseNumbers(std::string_view text, std::span<std::int64_t> out);

}  // namespace tes
