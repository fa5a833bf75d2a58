// The playback scheduler thread. It sleeps on a condition variable (so that
// a stop wakes it at once) until shortly before a deadline, then with
// clock_nanosleep on the absolute deadline, and spins only the last
// fraction of a millisecond. The thread lives from the first playback to the
// end of the program, so real-time priority is asked for once.
#include "platform/playback_thread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/midi_device.h"
#include "platform/system.h"

namespace plat {

namespace {

// The condition variable wakes within tens of microseconds, clock_nanosleep
// with minimal slack closer still; the spin covers what remains. A stop that
// comes during this last stretch is seen at its end, before the send.
constexpr std::int64_t kPreciseNs = 2'000'000;
constexpr std::int64_t kSpinNs = 150'000;
// Above ordinary threads, below the audio threads of a JACK server.
constexpr int kWantedPriority = 50;

struct Scheduler {
  std::mutex mutex;
  std::condition_variable changed;  // start, stop and finish: both sides wait on it
  std::vector<ScheduledMidi> messages;
  std::atomic<std::size_t> sent{0};
  std::int64_t leadNs = 0;
  std::int64_t leadInNs = 0;
  std::int64_t startNs = 0;
  bool startPending = false;  // the thread has yet to take the start
  bool active = false;  // a list is being played
  // This list runs on the fake clock, without the thread. Read without the
  // lock on the real clock: the main thread must never hold the mutex while
  // the real-time thread may need it (a preempted holder would stall it).
  std::atomic<bool> fakeRun{false};
  bool stop = false;
  bool quit = false;
  pid_t tid = 0;
  std::thread thread;
  std::string priorityNote;

  ~Scheduler() {
    {
      std::lock_guard lock(mutex);
      quit = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }
};

Scheduler& sched() {
  static Scheduler s;
  return s;
}

std::atomic<SendObserver> sendObserver{nullptr};

void send_Now(std::uint32_t message, std::int64_t deadlineNs) {
  if (const SendObserver observe = sendObserver.load(std::memory_order_acquire)) observe(message, deadlineNs, clock_Ns());
  midi_SendAt(message, deadlineNs);
}

inline void spin_Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until clock_Ns() reaches the target; false when stopped meanwhile.
bool wait_Until(std::unique_lock<std::mutex>& lock, std::int64_t target) {
  Scheduler& s = sched();
  const auto stopped = [&s] { return s.stop || s.quit; };
  const std::int64_t coarseEnd = target - kPreciseNs;
  if (clock_Ns() < coarseEnd)
    s.changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(coarseEnd)), stopped);
  if (stopped()) return false;
  lock.unlock();
  sleep_UntilNs(target - kSpinNs);
  while (clock_Ns() < target) spin_Pause();
  lock.lock();
  return !stopped();
}

void play_List(std::unique_lock<std::mutex>& lock) {
  Scheduler& s = sched();
  while (s.sent < s.messages.size()) {
    const ScheduledMidi m = s.messages[s.sent];
    const std::int64_t deadline = s.startNs + m.offsetNs;
    if (!wait_Until(lock, deadline - s.leadNs)) return;
    lock.unlock();
    send_Now(m.message, deadline);
    lock.lock();
    ++s.sent;
  }
}

void worker_Main() {
  // Timer slack would add up to 50 us to every sleep.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  Scheduler& s = sched();
  std::unique_lock lock(s.mutex);
  s.tid = gettid();
  s.changed.notify_all();
  for (;;) {
    s.changed.wait(lock, [&s] { return s.quit || (s.active && !s.fakeRun); });
    if (s.quit) return;
    if (s.startPending) {
      s.startNs = clock_Ns() + s.leadInNs + s.leadNs;
      s.startPending = false;
      s.changed.notify_all();
    }
    play_List(lock);
    s.active = false;
    s.changed.notify_all();
  }
}

// rtkit grants real-time priority to desktop users without RLIMIT_RTPRIO,
// only to processes whose real-time CPU time is bounded.
bool rtkit_Grant(pid_t tid, std::string& why) {
  if (!QCoreApplication::instance()) {
    why = "not permitted, and rtkit needs the application";
    return false;
  }
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    why = "not permitted, and no system bus for rtkit";
    return false;
  }
  const QString service = QStringLiteral("org.freedesktop.RealtimeKit1");
  const QString path = QStringLiteral("/org/freedesktop/RealtimeKit1");
  QDBusInterface properties(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), bus);
  properties.setTimeout(1000);
  const auto property = [&](const char* name) -> qlonglong {
    const QDBusReply<QDBusVariant> reply = properties.call(QStringLiteral("Get"), service, QString::fromLatin1(name));
    return reply.isValid() ? reply.value().variant().toLongLong() : -1;
  };
  const qlonglong maxPriority = property("MaxRealtimePriority");
  if (maxPriority <= 0) {
    why = "not permitted, and rtkit is not running";
    return false;
  }
  const qlonglong maxRtTime = property("RTTimeUSecMax");
  rlimit rtTime{};
  if (maxRtTime > 0 && getrlimit(RLIMIT_RTTIME, &rtTime) == 0 &&
      (rtTime.rlim_max == RLIM_INFINITY || rtTime.rlim_max > static_cast<rlim_t>(maxRtTime))) {
    rtTime.rlim_cur = rtTime.rlim_max = static_cast<rlim_t>(maxRtTime);
    setrlimit(RLIMIT_RTTIME, &rtTime);
  }
  QDBusInterface kit(service, path, service, bus);
  kit.setTimeout(1000);
  const QDBusMessage reply = kit.call(QStringLiteral("MakeThreadRealtime"), QVariant::fromValue(qulonglong(tid)),
                                      QVariant::fromValue(uint(std::min<qlonglong>(kWantedPriority, maxPriority))));
  if (reply.type() == QDBusMessage::ErrorMessage) {
    why = "rtkit refused: " + reply.errorMessage().toStdString();
    return false;
  }
  return true;
}

// SCHED_FIFO directly (root, or RLIMIT_RTPRIO), else through rtkit. Returns
// why it was not granted, empty when it was.
std::string take_RealtimePriority(std::thread& thread, pid_t tid) {
  sched_param param{};
  param.sched_priority = kWantedPriority;
  if (pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param) == 0) return {};
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
    param.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kWantedPriority));
    if (pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param) == 0) return {};
  }
  std::string why;
  if (rtkit_Grant(tid, why)) return {};
  return "playback without real-time priority (" + why + ")";
}

void ensure_Thread(std::unique_lock<std::mutex>& lock) {
  Scheduler& s = sched();
  if (s.thread.joinable()) return;
  s.thread = std::thread(worker_Main);
  s.changed.wait(lock, [&s] { return s.tid != 0; });
  s.priorityNote = take_RealtimePriority(s.thread, s.tid);
}

}  // namespace

void playback_Prepare() {
  if (fake_Clock()) return;
  std::unique_lock lock(sched().mutex);
  ensure_Thread(lock);
}

std::int64_t playback_Start(std::vector<ScheduledMidi> messages, std::int64_t leadInNs) {
  playback_Stop();
  Scheduler& s = sched();
  std::unique_lock lock(s.mutex);
  s.messages = std::move(messages);
  s.sent = 0;
  s.stop = false;
  s.leadNs = std::max<std::int64_t>(midi_LeadNs(), 0);
  s.leadInNs = std::max<std::int64_t>(leadInNs, 0);
  s.fakeRun = fake_Clock();
  s.active = !s.messages.empty();
  if (s.fakeRun || !s.active) {
    s.startNs = clock_Ns() + s.leadInNs + s.leadNs;
    return s.startNs;
  }
  // Set before the thread may first look, which can be inside ensure_Thread.
  s.startPending = true;
  ensure_Thread(lock);
  s.changed.notify_all();
  s.changed.wait(lock, [&s] { return !s.startPending; });
  return s.startNs;
}

void playback_RunDue() {
  Scheduler& s = sched();
  if (!s.fakeRun) return;
  std::unique_lock lock(s.mutex);
  if (!s.active) return;
  while (s.sent < s.messages.size() && s.startNs + s.messages[s.sent].offsetNs - s.leadNs <= clock_Ns()) {
    send_Now(s.messages[s.sent].message, s.startNs + s.messages[s.sent].offsetNs);
    ++s.sent;
  }
  if (s.sent == s.messages.size()) s.active = false;
}

std::int64_t playback_NextSendNs() {
  Scheduler& s = sched();
  std::lock_guard lock(s.mutex);
  if (!s.active || s.sent >= s.messages.size()) return std::numeric_limits<std::int64_t>::max();
  return s.startNs + s.messages[s.sent].offsetNs - s.leadNs;
}

bool playback_Finished() {
  Scheduler& s = sched();
  std::lock_guard lock(s.mutex);
  return !s.active;
}

void playback_Wait() {
  Scheduler& s = sched();
  if (s.fakeRun) {
    while (!playback_Finished()) {
      sleep_UntilNs(playback_NextSendNs());
      playback_RunDue();
    }
    return;
  }
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&s] { return !s.active; });
}

void playback_Stop() {
  Scheduler& s = sched();
  std::unique_lock lock(s.mutex);
  if (!s.active) return;
  s.stop = true;
  if (s.fakeRun) {
    s.active = false;
    return;
  }
  s.changed.notify_all();
  s.changed.wait(lock, [&s] { return !s.active; });
}

std::size_t playback_SentCount() { return sched().sent; }

std::string playback_PriorityNote() {
  Scheduler& s = sched();
  std::lock_guard lock(s.mutex);
  return s.priorityNote;
}

void set_SendObserver(SendObserver observer) { sendObserver.store(observer, std::memory_order_release); }

}  // namespace plat
