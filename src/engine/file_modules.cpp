// The modules that exchange data with files: data files of numbered units
// (FromFile, ToFile), plain text files (FromTextFile) and the dump shown in
// the viewer (DumpIt).
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/field_files.h"
#include "base/messages.h"
#include "core/module_store.h"
#include "core/module_view.h"
#include "engine/bulk_store.h"
#include "engine/control_modules.h"
#include "engine/operators_common.h"
#include "gen_file/replacing_file.h"
#include "platform/system.h"

namespace tes {

namespace {

constexpr int kLastUnit = 10;
constexpr const char* kDumpName = "dump.txt";

// A unit outside 0..10 (only from a hand-edited file) is read as the
// control shows it, the nearest unit, so that only the eleven data file
// names are ever used.
std::string data_FileName(int unit) {
  char name[32];
  std::snprintf(name, sizeof name, "frakrw%2.2d.asc", std::clamp(unit, 0, kLastUnit));
  return name;
}

// The NewBulk count for n elements: past the largest bulk NewBulk refuses
// with its message; the count is held just above that limit so that it
// still fits NewBulk's 16-bit rule.
int bulk_Count(long n) { return static_cast<int>(std::clamp<long>(n, 0, kMaxBulkElements + 1L)); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using InFile = std::unique_ptr<std::FILE, FileCloser>;

// Only regular files are read: a folder gives read errors and a pipe or
// device could block the fire or never end.
InFile open_Regular(const std::string& name) {
  std::error_code ec;
  if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return nullptr;
  return InFile(std::fopen(name.c_str(), "rb"));
}

// Decimal numbers read one after the other as "%d\n" reads them: blanks
// skipped, an optional sign, digits. After the first text that is not a
// number nothing more is read, as a stuck scanf reads nothing more.
class NumberReader {
 public:
  explicit NumberReader(std::FILE* file) : file_(file) {}

  // The value, saturated to the long range, and the value modulo 256
  // (exact however many digits the number has). False when no number
  // could be read.
  bool next(long& value, std::uint8_t& low) {
    if (stuck_) return false;
    int c = std::fgetc(file_);
    while (c != EOF && std::isspace(c)) c = std::fgetc(file_);
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = std::fgetc(file_);
    if (c == EOF || !std::isdigit(c)) {
      stuck_ = true;
      return false;
    }
    long magnitude = 0;
    unsigned mod = 0;
    for (; c != EOF && std::isdigit(c); c = std::fgetc(file_)) {
      const int digit = c - '0';
      magnitude = magnitude > (LONG_MAX - digit) / 10 ? LONG_MAX : magnitude * 10 + digit;
      mod = (mod * 10 + static_cast<unsigned>(digit)) & 255u;
    }
    if (c != EOF) std::ungetc(c, file_);
    value = negative ? -magnitude : magnitude;
    low = static_cast<std::uint8_t>(negative ? (256u - mod) & 255u : mod);
    return true;
  }

 private:
  std::FILE* file_;
  bool stuck_ = false;
};

// The file named by the module's first text field, without leading and
// trailing blanks (the field starts out as one blank); empty when there is
// none or the name is refused (reported once).
std::string field_File(int slot) {
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots) return {};
  const FieldFile file = field_FileToRead(get_WidgetFileName(module(slot).wids[3]));
  report_Refusal(file);
  return file.path;
}

}  // namespace

void fire_FromFile(FireLocals& f) {
  const InFile file = open_Regular(data_FileName(f.w[0]));
  if (!file) return;  // the output stays empty
  NumberReader numbers(file.get());
  long count = 0;
  std::uint8_t low = 0;
  // A file without a count holds no data.
  if (!numbers.next(count, low)) return;
  const int n = bulk_Count(count);
  if (NewBulk(out_Bulk(f, 0), n) != 0) return;
  std::uint8_t last = 0;
  long value = 0;
  for (int i = 0; i < n; ++i) {
    // A file that ends early repeats the last value read.
    if (numbers.next(value, low)) last = low;
    put_Out(f, last);
  }
}

void fire_ToFile(FireLocals& f) {
  const int n = f.inSize[0];
  if (n <= 0) return;
  const std::string name = data_FileName(f.w[0]);
  ReplacingFile out(name);
  if (out) {
    std::fprintf(out.file(), "%d\n", n);
    for (int i = 0; i < n; ++i) std::fprintf(out.file(), "%d\n", in_At(f, 0, i));
  }
  if (!out.commit()) {
    char text[80];
    std::snprintf(text, sizeof text, "Can't write wavefile %s", name.c_str());
    showError(text);
  }
}

// The Operation control is not read: every choice stores the raw character
// codes ("BlindAscii").
void fire_FromTextFile(FireLocals& f) {
  const int maxChars = bulk_Count(f.w[2]);
  const int skip = f.w[1] > f.w[2] ? 0 : std::max<int>(f.w[1], 0);
  const int out = out_Bulk(f, 0);
  if (NewBulk(out, maxChars) != 0) return;
  ops::record_Size(f, out, 0);
  const InFile file = open_Regular(field_File(f.slot));
  if (!file) return;
  const auto block = ops::block_Of(out);
  int stored = 0;
  long read = 0;
  while (stored < maxChars) {
    const int c = std::fgetc(file.get());
    if (c == EOF && std::ferror(file.get())) return;  // unreadable: the output stays empty
    // The read that meets the end stores the end-of-file value, 255.
    if (static_cast<std::size_t>(stored) < block.size()) block[stored] = static_cast<std::uint8_t>(c & 255);
    // The first `skip` characters are overwritten by the ones after them.
    if (++read > skip) ++stored;
    if (c == EOF) break;
  }
  ops::record_Size(f, out, maxChars);
}

void fire_DumpIt(FireLocals& f) {
  ReplacingFile dump(kDumpName);
  if (!dump) return;
  const int n = f.inSize[0];
  std::fprintf(dump.file(), "dump module %d\n", f.slot);
  std::fprintf(dump.file(), "       size %d\n", n);
  for (int i = 0; i < n; ++i) std::fprintf(dump.file(), " [%4.4d]: %d\n", i, in_At(f, 0, i));
  if (!dump.commit()) return;
  plat::start_Program("teshelp", {kDumpName});
}

}  // namespace tes
