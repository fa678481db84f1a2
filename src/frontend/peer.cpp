#include "frontend/peer.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/commun/common/wire.hpp"

namespace frontend {

std::string Message::Text() const {
  size_t n = 0;
  while (n < body.size() && body[n] != 0) ++n;
  return std::string(reinterpret_cast<const char *>(body.data()), n);
}

int32_t Message::Int(size_t index) const {
  if (4 * index + 4 > body.size()) return 0;
  return GetI32(body.data() + 4 * index);
}

double Message::Double(size_t offset) const {
  if (offset + 8 > body.size()) return 0.0;
  return GetF64(body.data() + offset);
}

std::vector<unsigned char> MakeMessage(int type, const std::vector<unsigned char> &body, int32_t sync,
                                       int32_t fromNode, int32_t appNode) {
  CSEND_MSG h{sync, type, static_cast<int32_t>(body.size()), 0, 0, fromNode, 1, appNode};
  std::vector<unsigned char> out(CSEND_MSG_BYTES);
  EncodeHeader(h, out.data());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

size_t MessageBytesFor(size_t atoms) {
  constexpr size_t kFloor = size_t{1} << 20;
  constexpr size_t kMost = INT32_MAX;  // what a header can declare
  if (atoms > kMost / 3) return kMost;
  const size_t coordinates = 3 * atoms;
  if (coordinates > kMost / 8 / std::max<size_t>(coordinates, 1)) return kMost;
  return std::max(kFloor, 8 * coordinates * coordinates);
}

std::vector<unsigned char> MakeMessage(int type, const void *body, size_t len) {
  const unsigned char *p = static_cast<const unsigned char *>(body);
  return MakeMessage(type, std::vector<unsigned char>(p, p + len));
}

void Script::Answer(int type, std::vector<unsigned char> body, std::string label) {
  steps.push_back(Step{Step::Answer, MakeMessage(type, body), std::move(label)});
}

void Script::Push(int type, std::vector<unsigned char> body, std::string label) {
  steps.push_back(Step{Step::Push, MakeMessage(type, body), std::move(label)});
}

void Script::Raw(std::vector<unsigned char> bytes, bool push, std::string label) {
  steps.push_back(Step{push ? Step::Push : Step::Answer, std::move(bytes), std::move(label)});
}

void Script::CloseOnRequest() {
  steps.push_back(Step{Step::Answer, {}, "close"});
  steps.push_back(Step{Step::Close, {}, "close"});
}

void Script::CloseNow() { steps.push_back(Step{Step::Close, {}, "close"}); }

std::vector<const Message *> RunResult::OfType(int type) const {
  std::vector<const Message *> out;
  for (const Message &m : messages)
    if (m.type == type) out.push_back(&m);
  return out;
}

std::vector<std::string> RunResult::Texts(int type) const {
  std::vector<std::string> out;
  for (const Message &m : messages)
    if (m.type == type) out.push_back(m.Text());
  return out;
}

std::string RunResult::Ending() const {
  if (!started) return "the back end could not be started: " + error;
  std::string s;
  if (stopSignal)
    s = "the run was stopped by signal " + std::to_string(stopSignal);
  else if (stalled)
    s = "the back end was stopped at the stall limit";
  else if (timedOut)
    s = "the back end was stopped at the idle time-out";
  else if (refused)
    s = "the back end was stopped";
  else if (termSignal)
    s = "the back end was killed by signal " + std::to_string(termSignal);
  else
    s = "the back end exited with status " + std::to_string(exitStatus);
  if (!error.empty()) s += "; " + error;
  return s;
}

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of one process in clock ticks, its own and that of the children it has
// waited for, when it belongs to the group (pid is its number as text).
bool MemberTicks(const char *pid, pid_t group, long long &ticks) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%.20s/stat", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // ended meanwhile
  char buf[1024];
  const ssize_t got = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (got <= 0) return false;
  buf[got] = '\0';
  // The command name, in parentheses, may hold blanks: the fields are counted from its end.
  const char *p = std::strrchr(buf, ')');
  int pgrp = 0;
  unsigned long long utime = 0, stime = 0;
  long long cutime = 0, cstime = 0;
  // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt,
  // cmajflt, utime, stime, cutime, cstime.
  if (!p || std::sscanf(p + 1, " %*c %*d %d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &pgrp, &utime, &stime,
                        &cutime, &cstime) != 5 || pgrp != group)
    return false;
  ticks = static_cast<long long>(utime + stime) + cutime + cstime;
  return true;
}

// The processor time the back end's process group has used, in clock ticks (-1 when none of its
// processes is left), so that a wrapper script and the program it runs count together. A back end
// that computes uses it; one that waits for a block, or is stopped, uses none. Finding the
// group's processes reads the state of every process of the machine (some milliseconds on a busy
// one); a quick reading sums those the last full one found.
class GroupClock {
 public:
  explicit GroupClock(pid_t group) : group_(group), members_{group} {}

  long long Ticks(bool full) {
    long long sum = 0, ticks = 0;
    bool found = false;
    if (!full) {
      for (const pid_t m : members_)
        if (MemberTicks(std::to_string(m).c_str(), group_, ticks)) sum += ticks, found = true;
      return found ? sum : -1;
    }
    DIR *procs = opendir("/proc");
    if (!procs) return -1;
    members_.clear();
    while (const dirent *e = readdir(procs)) {
      if (e->d_name[0] < '1' || e->d_name[0] > '9' || !MemberTicks(e->d_name, group_, ticks)) continue;
      members_.push_back(static_cast<pid_t>(std::atol(e->d_name)));
      sum += ticks;
      found = true;
    }
    closedir(procs);
    return found ? sum : -1;
  }

 private:
  pid_t group_;
  std::vector<pid_t> members_;
};

// Sends sig to every process of the back end's group.
void SignalGroup(pid_t group, int sig) {
  if (kill(-group, sig) != 0) kill(group, sig);
}

// Watches a back end for progress under a stall limit: a message on the link or growth of one of
// its files is progress; processor time used since the last progress counts against the limit.
// A back end that loops without end uses processor time and shows no progress; one that computes
// a long step shows none either, so only a limit the person sets can tell them apart.
class StallWatch {
 public:
  StallWatch(const RunOptions &options, GroupClock &clock) : clock_(clock), files_(options.progressFiles), sizes_(files_.size(), -1) {
    const long tick = sysconf(_SC_CLK_TCK);
    limitTicks_ = options.stallSeconds * static_cast<double>(tick > 0 ? tick : 100);
    Grew();
    baseTicks_ = clock_.Ticks(true);
  }

  // A message came: the next look starts the count again.
  void Progress() { progressed_ = true; }

  // Looks at most every kLookMs; whether the back end has used the limit without progress.
  bool Stalled() {
    const auto now = Clock::now();
    if (now - lastLook_ < std::chrono::milliseconds(kLookMs)) return false;
    lastLook_ = now;
    // The group's processes found anew every tenth look.
    const long long ticks = clock_.Ticks(++looks_ % 10 == 0);
    if (ticks < 0) return false;  // gone: the link tells
    if (Grew() || progressed_ || baseTicks_ < 0) {
      progressed_ = false;
      baseTicks_ = ticks;
      return false;
    }
    return static_cast<double>(ticks - baseTicks_) >= limitTicks_;
  }

  static constexpr long kLookMs = 200;

 private:
  // Whether any file is larger than at the last look (a file that appears counts as growth).
  bool Grew() {
    bool grew = false;
    for (size_t k = 0; k < files_.size(); ++k) {
      struct stat st {};
      const long long size = stat(files_[k].c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
      if (size > sizes_[k]) grew = true;
      sizes_[k] = size;
    }
    return grew;
  }

  GroupClock &clock_;
  int looks_ = 0;
  std::vector<std::string> files_;
  std::vector<long long> sizes_;
  double limitTicks_ = 0;
  long long baseTicks_ = -1;
  bool progressed_ = false;
  Clock::time_point lastLook_ = Clock::now();
};

// Waits for the child to end, killing its group when the deadline passes. Once the child has
// ended, whatever it left running in its group is killed too: the job is over. The child is
// looked at without being reaped until then, so that its group's number is still its own.
void Reap(pid_t pid, Clock::time_point deadline, RunResult &r) {
  useconds_t pause = 50;  // the back end is usually exiting already: look again soon, then less often
  for (;;) {
    siginfo_t info{};
    const int w = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (w == 0 && info.si_pid == pid) break;
    if (w < 0 && errno != EINTR) return;
    if (Clock::now() >= deadline) {
      r.timedOut = true;
      break;
    }
    usleep(pause);
    pause = std::min<useconds_t>(2 * pause, 2000);
  }
  SignalGroup(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return;
  if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
}

// Starts the back end with the link's end sv as its descriptor 0 and, when asked, stdout in a
// file and a working directory of its own. posix_spawn rather than fork: the parent's pages
// are neither copied nor made copy-on-write, which cost several milliseconds per job. Gives 0
// and the child's pid, or the error number. dir is the working directory, opened (-1: ours).
int Spawn(const RunOptions &options, int sv, int dir, pid_t &pid) {
  // The extra entries replace inherited ones of the same names; of two extra entries of one name
  // the later counts, as with putenv.
  const auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
  std::set<std::string> extraNames;
  std::vector<std::string> envStore;
  for (auto x = options.env.rbegin(); x != options.env.rend(); ++x)
    if (extraNames.insert(nameOf(*x)).second) envStore.push_back(*x);
  for (char **e = environ; *e != nullptr; ++e)
    if (!extraNames.count(nameOf(*e))) envStore.emplace_back(*e);
  std::vector<char *> envp, argv;
  for (std::string &e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  argv.push_back(const_cast<char *>(options.program.c_str()));
  for (const std::string &a : options.args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  // The stdout file is opened here; one that cannot be opened leaves stdout as it is.
  int out = -1;
  if (!options.stdoutFile.empty()) out = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions); e != 0) {
    if (out >= 0) close(out);
    return e;
  }
  // The directory first: with our stdin or stdout closed, dir may be 0 or 1, which the dup2s replace.
  int e = dir >= 0 ? posix_spawn_file_actions_addfchdir_np(&actions, dir) : 0;
  // Already descriptor 0 (our stdin closed), the link loses its close-on-exec flag here instead
  // of in the dup2.
  if (sv == 0) e = fcntl(sv, F_SETFD, 0) == 0 ? 0 : errno;
  if (e == 0 && sv != 0) e = posix_spawn_file_actions_adddup2(&actions, sv, 0);
  if (e == 0 && sv != 0) e = posix_spawn_file_actions_addclose(&actions, sv);
  if (e == 0 && out >= 0) e = posix_spawn_file_actions_adddup2(&actions, out, 1);
  // SIGPIPE at its default in the back end, though we may ignore it (as orlorun does).
  posix_spawnattr_t attr;
  if (e == 0) e = posix_spawnattr_init(&attr);
  if (e == 0) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    e = posix_spawnattr_setsigdefault(&attr, &pipeSignal);
    // A session of its own, and so a process group of its own, which the run watches and stops
    // as a whole; no terminal's signals reach it but through us.
    if (e == 0) e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    if (e == 0) e = posix_spawn(&pid, options.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (out >= 0) close(out);
  return e;
}

// What is left of a message when the link closed in its middle, for the job's error.
std::string CutMessageText(const std::vector<unsigned char> &in) {
  if (in.size() < static_cast<size_t>(CSEND_MSG_BYTES))
    return "the link closed in the middle of a message header (" + std::to_string(in.size()) + " of " +
           std::to_string(CSEND_MSG_BYTES) + " bytes came)";
  const CSEND_MSG h = DecodeHeader(in.data());
  return "the link closed in the middle of a message of type " + std::to_string(h.type) + " (" +
         std::to_string(in.size() - CSEND_MSG_BYTES) + " of its " + std::to_string(h.length) + " bytes came)";
}

}  // namespace

RunResult Run(const RunOptions &options, const Script &script) {
  RunResult r;
  int sv[2];
  // The working directory is opened first, so that one that is not there gets its own message.
  int dir = -1;
  if (!options.workdir.empty() && (dir = open(options.workdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    r.error = "cannot enter the working directory " + options.workdir + ": " + std::strerror(errno);
    return r;
  }
  // Both ends close on exec, at once: our end must not reach the back end (nor one that another
  // thread starts), or it would never see the link close; the back end's end becomes its
  // descriptor 0 by dup2, which keeps it open.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    r.error = std::string("socketpair failed: ") + std::strerror(errno);
    if (dir >= 0) close(dir);
    return r;
  }
  pid_t pid = 0;
  const int err = Spawn(options, sv[1], dir, pid);
  close(sv[1]);
  if (dir >= 0) close(dir);
  if (err != 0) {
    close(sv[0]);
    r.error = "cannot run " + options.program + ": " + std::strerror(err);
    return r;
  }
  r.started = true;
  if (options.onGroup) options.onGroup(pid);

  int fd = sv[0];
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  std::vector<unsigned char> out;  // bytes still to write
  size_t outPos = 0;
  std::vector<unsigned char> in;   // bytes read, not yet parsed
  size_t next = 0;                 // next step of the script
  bool closeLink = false;
  bool closeWhenFlushed = false;

  auto queue = [&](const std::vector<unsigned char> &bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  auto queuePushes = [&] {
    while (next < script.steps.size() && script.steps[next].kind != Step::Answer && !closeWhenFlushed) {
      if (script.steps[next].kind == Step::Close) closeWhenFlushed = true;
      queue(script.steps[next++].bytes);
    }
  };
  queuePushes();

  const auto timeout = std::chrono::duration<double>(options.timeoutSeconds);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  // The group's processor time when a message last came, read once the link has gone quiet
  // after it (ticksDue until then), so that time computed before the message does not pass for
  // computation after it.
  GroupClock clock(pid);
  long long lastTicks = clock.Ticks(true);
  bool ticksDue = false;
  std::optional<StallWatch> stall;
  if (options.stallSeconds > 0) stall.emplace(options, clock);
  const size_t mostBytes = options.maxMessageBytes > 0 ? options.maxMessageBytes : static_cast<size_t>(INT32_MAX);
  bool open = true;
  while (open && !closeLink) {
    if (closeWhenFlushed && outPos == out.size()) break;
    pollfd polled[2] = {{fd, static_cast<short>(POLLIN | (outPos < out.size() ? POLLOUT : 0)), 0},
                        {options.stopFd, POLLIN, 0}};
    pollfd &p = polled[0];
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      // Quiet for the whole time-out: a back end that has used processor time since the last look
      // is computing (a long step, or a batch job whose texts go to its file) and gets another
      // period; one that has used none is stuck.
      // (A message whose time was not read yet, behind bytes that never stopped coming, counts so.)
      const long long ticks = clock.Ticks(true);
      if (ticks >= 0 && (ticks > lastTicks || ticksDue)) {
        lastTicks = ticks;
        ticksDue = false;
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
        continue;
      }
      r.timedOut = true;
      break;
    }
    constexpr long kQuietMs = 100;
    const bool tick = options.onQuiet && left > kQuietMs;
    long wait = tick || ticksDue ? std::min(left, kQuietMs) : left;
    if (stall) wait = std::min(wait, StallWatch::kLookMs);
    int pr = poll(polled, options.stopFd >= 0 ? 2 : 1, static_cast<int>(wait));
    if (pr < 0) {
      if (errno == EINTR) continue;
      r.error = std::string("poll failed: ") + std::strerror(errno);
      break;
    }
    if (pr == 0) {
      if (tick) options.onQuiet();
      if (ticksDue) {
        lastTicks = clock.Ticks(false);
        ticksDue = false;
      }
      // Looked at only when nothing is waiting on the link, so that a message in it counts.
      if (stall && stall->Stalled()) {
        r.timedOut = r.stalled = true;
        break;
      }
      continue;  // the deadline test above ends the wait
    }
    if (polled[1].revents != 0) {
      unsigned char sig = 0;
      r.stopSignal = read(options.stopFd, &sig, 1) == 1 && sig != 0 ? sig : SIGTERM;
      SignalGroup(pid, r.stopSignal);
      break;
    }
    if (p.revents & POLLOUT) {
      ssize_t w = send(fd, out.data() + outPos, out.size() - outPos, MSG_NOSIGNAL);
      if (w > 0) {
        outPos += static_cast<size_t>(w);
        if (outPos == out.size()) {
          out.clear();
          outPos = 0;
        }
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        out.clear();  // the back end has gone; read what it left
        outPos = 0;
      }
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      unsigned char buf[65536];
      ssize_t got = read(fd, buf, sizeof buf);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) {
        open = false;
        break;
      }
      // Only a whole message is progress: bytes of one that never ends are not.
      size_t pos = 0, whole = 0;
      try {
        in.insert(in.end(), buf, buf + got);
        while (in.size() - pos >= static_cast<size_t>(CSEND_MSG_BYTES)) {
          CSEND_MSG h = DecodeHeader(in.data() + pos);
          if (h.sync != MSG_SYNC || h.length < 0) {
            r.error = "the back end wrote a message header out of sync";
            closeLink = r.refused = true;
            break;
          }
          if (static_cast<size_t>(h.length) > mostBytes) {
            r.error = "it announced a message of " + std::to_string(h.length) +
                      " bytes, more than any message of this job holds (at most " + std::to_string(mostBytes) + " bytes)";
            closeLink = r.refused = true;
            break;
          }
          size_t total = CSEND_MSG_BYTES + static_cast<size_t>(h.length);
          if (in.size() - pos < total) break;
          const unsigned char *body = in.data() + pos + CSEND_MSG_BYTES;
          r.headers.push_back(h);
          if (h.type == MSG_REQUEST) {
            r.requestAt.push_back(static_cast<int>(r.messages.size()));
            ++r.requests;
            if (closeWhenFlushed) {
              // the link is about to close; nothing more is answered
            } else if (next < script.steps.size() && script.steps[next].kind == Step::Answer) {
              queue(script.steps[next++].bytes);
              queuePushes();
            } else if (options.closeWhenScriptEnds) {
              r.error = "the back end asked for block " + std::to_string(r.requests) + ", beyond the end of the job";
              closeLink = true;
            }
          } else {
            r.messages.push_back(Message{h.type, std::vector<unsigned char>(body, body + h.length)});
            if (options.onMessage) options.onMessage(r.messages.back());
          }
          pos += total;
          ++whole;
          if (closeLink) break;
        }
        in.erase(in.begin(), in.begin() + static_cast<long>(pos));
      } catch (const std::bad_alloc &) {
        r.error = "there is not memory enough to hold the back end's messages";
        closeLink = r.refused = true;
      }
      if (whole > 0) {
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
        ticksDue = true;
        if (stall) stall->Progress();
      } else if (stall && got < static_cast<ssize_t>(sizeof buf) && stall->Stalled()) {
        // Part of a message, and nothing more waiting: the bytes alone are no progress.
        r.timedOut = r.stalled = true;
        break;
      }
    }
  }

  // The back end closed the link with part of a message sent: the message is lost, and the job
  // with it, whatever status the back end ends with.
  if (!open && !in.empty() && r.error.empty()) r.error = CutMessageText(in);
  if (r.timedOut || r.refused) SignalGroup(pid, SIGKILL);
  close(fd);
  const auto wait = r.stopSignal != 0 ? std::chrono::duration<double>(options.stopGraceSeconds) : timeout;
  Reap(pid, Clock::now() + std::chrono::duration_cast<Clock::duration>(wait), r);
  if (options.onGroup) options.onGroup(0);
  if (r.stalled && r.error.empty() && r.stopSignal == 0) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%g", options.stallSeconds);
    r.error = std::string("it computed for ") + seconds +
              " s of processor time without sending a message or adding to its batch files";
  } else if (r.timedOut && r.error.empty() && r.stopSignal == 0) {
    // Silence and no processor time: the back end neither spoke nor computed.
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%g", options.timeoutSeconds);
    r.error = std::string("no message and no computation for ") + seconds + " s";
  }
  return r;
}

}  // namespace frontend
