// Settings files, folders, program starts and the clock.
//
// Profile strings are read and written by a small parser of our own rather
// than QSettings: QSettings turns values with commas into lists and reads
// backslashes as escapes, and the settings here are taken verbatim.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/qt_bridge.h"
#include "platform/system.h"

namespace plat {
namespace detail {

namespace {

// Handles the program's dealings with the operating system: ini settings, data and private
// folders, program starts and time. One SystemState, reached through ss(), holds what outlasts a
// call: the private folder's path, the start observer and the fake clock. Settings are not cached,
// so each read or write of one goes through read_Lines again. While the fake clock is on,
// clock_Ms, clock_Ns and the sleeps work on fakeNs alone; time_Seconds still asks the real
// calendar clock. system_Shutdown removes the private folder, drops the observer and returns to
// real time.
struct SystemState {
  std::string privateDir;
  std::function<void(const std::string&, const std::vector<std::string>&)> startObserver;
  bool fake = false;
  std::int64_t fakeNs = 0;  // the fake clock keeps nanoseconds, for playback deadlines
};

SystemState& ss() {
  static SystemState s;
  return s;
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

std::vector<std::string> read_Lines(const std::string& path, bool* ok) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "[name]" gives the section name; anything else gives nullopt.
std::optional<std::string> section_Of(const std::string& line) {
  const std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  // Text after the bracket is ignored: "[ Midi ] x" names the section "Midi".
  return trim(std::string_view(t).substr(1, close - 1));
}

// keyLower must already be in lower case. The first "=" splits the line, so a value may hold more
// of them; a null value pointer asks only whether the key matches.
bool key_Matches(const std::string& line, const std::string& keyLower, std::string* value) {
  const auto eq = line.find('=');
  if (eq == std::string::npos) return false;
  if (to_Lower(trim(std::string_view(line).substr(0, eq))) != keyLower) return false;
  if (value) {
    std::string v = trim(std::string_view(line).substr(eq + 1));
    // One pair of matching quotes is removed after trimming, which lets a value keep outer spaces;
    // a lone quote stays because the size must be at least 2.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
      v = v.substr(1, v.size() - 2);
    *value = v;
  }
  return true;
}

}  // namespace

void system_Shutdown() {
  remove_PrivateDir();
  ss().startObserver = nullptr;
  ss().fake = false;
}

}  // namespace detail

using namespace detail;

// ---- settings ----------------------------------------------------------

std::string profile_String(const std::string& iniPath, std::string_view section, std::string_view key,
                           std::string_view fallback) {
  bool ok = false;
  const std::vector<std::string> lines = read_Lines(iniPath, &ok);
  if (!ok) return std::string(fallback);
  const std::string sec = to_Lower(section), k = to_Lower(key);
  bool inSection = false;
  for (const std::string& line : lines) {
    if (auto s = section_Of(line)) {
      // Sections of the same name further down are searched as well; the first matching key wins,
      // and an empty value is returned as empty, not replaced by the fallback.
      inSection = to_Lower(*s) == sec;
      continue;
    }
    std::string value;
    if (inSection && key_Matches(line, k, &value)) return value;
  }
  return std::string(fallback);
}

bool write_ProfileString(const std::string& iniPath, std::string_view section, std::string_view key,
                         std::string_view value) {
  if (iniPath.empty() || section.empty() || key.empty()) return false;
  // These characters would break the entry into other lines or make it read back under another
  // name, so nothing is written.
  if (key.find_first_of("=\n\r") != std::string_view::npos ||
      section.find_first_of("[]\n\r") != std::string_view::npos ||
      value.find_first_of("\n\r") != std::string_view::npos)
    return false;
  bool ok = false;
  // A missing file gives no lines, so the first setting creates it.
  std::vector<std::string> lines = read_Lines(iniPath, &ok);
  const std::string sec = to_Lower(section), k = to_Lower(key);
  const std::string entry = std::string(key) + "=" + std::string(value);
  int sectionAt = -1;
  // The last non-blank line of the section, after which a new entry goes. For "[a]", "x=1", "",
  // "[b]" it ends at 1, so the entry is inserted at 2 and the blank line still separates the
  // sections.
  int lastInSection = -1;
  bool done = false;
  for (int i = 0; i < static_cast<int>(lines.size()) && !done; ++i) {
    if (auto s = section_Of(lines[i])) {
      if (sectionAt >= 0) break;  // past the end of our section
      if (to_Lower(*s) == sec) sectionAt = lastInSection = i;
      continue;
    }
    if (sectionAt < 0) continue;
    if (key_Matches(lines[i], k, nullptr)) {
      lines[i] = entry;
      done = true;
    } else if (!trim(lines[i]).empty()) {
      lastInSection = i;
    }
  }
  if (!done) {
    if (sectionAt < 0) {
      if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + lastInSection + 1, entry);
    }
  }
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(iniPath).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // Written whole to a temporary file and renamed over the old one.
  QSaveFile out(QString::fromStdString(iniPath));
  if (!out.open(QIODevice::WriteOnly)) return false;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // A short write drops the temporary file and leaves the old settings as they were.
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

std::string config_Dir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config";
}

std::string settings_Path() { return config_Dir() + "/tessar.ini"; }

std::string install_Prefix() {
  std::error_code ec;
  // The link names the running binary however it was started: /opt/x/bin/app gives /opt/x. If it
  // cannot be read the prefix is empty, and data_Dir moves on.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || program.empty()) return {};
  return program.parent_path().parent_path().string();
}

namespace {

// <prefix>/bin/<program> beside <prefix>/share/tessarand.
std::string installed_DataDir() {
  const std::string prefix = install_Prefix();
  return prefix.empty() ? std::string() : (std::filesystem::path(prefix) / "share" / "tessarand").string();
}

}  // namespace

std::string data_Dir() {
  // The variable wins without a check that the folder exists; the next candidates must be
  // directories.
  if (const char* d = std::getenv("TES_DATA_DIR"); d && *d) return d;
  std::error_code ec;
  const std::string installed = installed_DataDir();
  if (!installed.empty() && std::filesystem::is_directory(installed, ec)) return installed;
#ifdef TES_BUILD_DATA_DIR
  if (std::filesystem::is_directory(TES_BUILD_DATA_DIR, ec)) return TES_BUILD_DATA_DIR;
#endif
  // Found nowhere: name the installed place, so that messages say where
  // the files were looked for.
  return installed.empty() ? std::string("data") : installed;
}

namespace {

// Has to match the start of the template in private_Dir, or remove_DeadPrivateDirs would pass over
// the folders made there.
constexpr std::string_view kPrivatePrefix = "tessarand-";
constexpr const char* kOwnerFile = "owner";

std::string host_Name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// "HOST PID" of the program a private folder belongs to.
void write_Owner(const std::string& folder) {
  std::ofstream out(folder + "/" + kOwnerFile);
  out << host_Name() << ' ' << ::getpid() << '\n';
}

// True only on proof that the owner is gone. A missing or unreadable note, a process ID from
// another host or an unreadable /proc entry gives false, so the folder of a program that may still
// run stays.
bool owner_IsDead(const std::filesystem::path& folder) {
  std::ifstream in(folder / kOwnerFile);
  std::string host;
  long pid = 0;
  if (!(in >> host >> pid) || pid <= 0 || host != host_Name()) return false;
  // EPERM: the process lives, it is just not ours to signal.
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  // A killed program not yet reaped by its parent still answers.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The line looks like "1234 (my prog) Z 1 ...". The name may itself hold spaces and brackets, so
  // the state letter is taken two characters after the last ")"; Z marks a zombie.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

// Makes the folder on the first call and returns the same path after that. On failure the path
// stays empty, and the next call tries again.
std::string private_Dir() {
  SystemState& s = ss();
  if (!s.privateDir.empty()) return s.privateDir;
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "tessarand-XXXXXX").string();
  if (ec) tmpl = "/tmp/tessarand-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) {  // mkdtemp makes it 0700
    s.privateDir = buf.data();
    write_Owner(s.privateDir);
  }
  return s.privateDir;
}

bool private_DirMade() { return !ss().privateDir.empty(); }

// Clears up after runs that ended without remove_PrivateDir. Counts only folders removed without
// an error; an unreadable temporary folder gives 0.
int remove_DeadPrivateDirs() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return 0;
  int removed = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(temp, fs::directory_options::skip_permission_denied, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kPrivatePrefix, 0) != 0) continue;
    struct stat st {};
    // Never through a link, and only folders of this user.
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (e.path().string() == ss().privateDir || !owner_IsDead(e.path())) continue;
    std::error_code removeError;
    fs::remove_all(e.path(), removeError);
    if (!removeError) ++removed;
  }
  return removed;
}

void remove_PrivateDir() {
  SystemState& s = ss();
  if (s.privateDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(s.privateDir, ec);
  s.privateDir.clear();
}

bool file_Exists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0;
}

std::string find_OnPath(std::string_view program) {
  if (program.empty()) return {};
  return QStandardPaths::findExecutable(QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size())))
      .toStdString();
}

// ---- program starts ----------------------------------------------------

// A bare program name is looked for beside the running program first, so
// the programs of one build or installation find each other, then on PATH.
QString program_Path(const std::string& program) {
  const QString name = QString::fromStdString(program);
  if (name.contains('/')) return name;
  const QString beside = QCoreApplication::applicationDirPath() + "/" + name;
  const QFileInfo info(beside);
  if (info.isFile() && info.isExecutable()) return beside;
  return name;
}

bool start_Program(const std::string& program, const std::vector<std::string>& args) {
  // The observer replaces the start altogether; it even gets an empty program name, which is
  // refused only after this.
  if (ss().startObserver) {
    ss().startObserver(program, args);
    return true;
  }
  if (program.empty()) return false;
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(program_Path(program), list);
}

void set_StartObserver(std::function<void(const std::string&, const std::vector<std::string>&)> observer) {
  ss().startObserver = std::move(observer);
}

// ---- clock -------------------------------------------------------------

std::uint32_t clock_Ms() {
  // The 32 bits wrap after about 49.7 days, so times should be compared by unsigned difference: 5
  // minus 4,294,967,290 gives 11.
  if (ss().fake) return static_cast<std::uint32_t>(ss().fakeNs / 1'000'000);
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reads the same clock that sleep_UntilNs sleeps on, so a deadline computed from this value can be
// passed there directly.
std::int64_t clock_Ns() {
  if (ss().fake) return ss().fakeNs;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::int64_t time_Seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Each call sets the fake time afresh, also when the fake clock was already on; the real clock is
// not touched.
void use_FakeClock(bool on, std::uint32_t startMs) {
  ss().fake = on;
  ss().fakeNs = std::int64_t{startMs} * 1'000'000;
}

void advance_FakeClock(std::uint32_t ms) { ss().fakeNs += std::int64_t{ms} * 1'000'000; }

bool fake_Clock() { return ss().fake; }

void sleep_Ms(std::uint32_t ms) {
  if (ss().fake) {
    advance_FakeClock(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void sleep_UntilNs(std::int64_t deadlineNs) {
  if (ss().fake) {
    // A deadline already past must not turn the fake clock back.
    ss().fakeNs = std::max(ss().fakeNs, deadlineNs);
    return;
  }
  timespec until{};
  // 2,500,000,000 ns splits into 2 s and 500,000,000 ns. The deadline must not be negative, as the
  // remainder could be too and the call would refuse it.
  until.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
  until.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
  // A signal may end the sleep early. The time is absolute, so going back to sleep adds no delay;
  // other errors end the loop.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace plat
