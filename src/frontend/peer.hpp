// The front-end peer: starts a back end with one end of a socketpair as its descriptor 0,
// answers each request with the next block of a job, pushes unasked blocks where the job
// places them, and records every message the back end sends, in order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

#include "lib/commun/serial/link.hpp"

namespace frontend {

// One message of the back end, as received.
struct Message {
  int type = 0;
  std::vector<unsigned char> body;

  // The body as a text up to its terminating zero (text messages 9994-9998).
  std::string Text() const;
  int32_t Int(size_t index) const;   // 32-bit integer at byte offset 4*index
  double Double(size_t offset) const;  // double at a byte offset
};

// Raw bytes of one message: header in our byte order, then the body.
std::vector<unsigned char> MakeMessage(int type, const std::vector<unsigned char> &body,
                                       int32_t sync = MSG_SYNC, int32_t fromNode = 1,
                                       int32_t appNode = -1);
std::vector<unsigned char> MakeMessage(int type, const void *body, size_t len);

// One step of the job as the front end plays it.
struct Step {
  enum Kind {
    Answer,  // written when the back end sends a request
    Push,    // written right after the step before it (or at once, when it is first)
    Close,   // the front end closes the link once everything before this step is written
  } kind = Answer;
  std::vector<unsigned char> bytes;  // the whole message (header and body), or any raw bytes
  std::string label;                 // what the block is, for error texts
};

struct Script {
  std::vector<Step> steps;

  // A block answered on request, as one message.
  void Answer(int type, std::vector<unsigned char> body, std::string label = "");
  // A block pushed without a request (the debug word).
  void Push(int type, std::vector<unsigned char> body, std::string label = "");
  // Raw bytes: answered on request (push false) or pushed (push true).
  void Raw(std::vector<unsigned char> bytes, bool push, std::string label = "");
  // Closes the link when the back end next asks for a block.
  void CloseOnRequest();
  // Closes the link as soon as the steps before it are written.
  void CloseNow();
};

struct RunOptions {
  std::string program;                                // path of the back end
  std::vector<std::string> args = {"0", "0", "1"};    // its arguments
  std::string workdir;                                // working directory ("" = ours)
  std::vector<std::string> env;                       // extra NAME=VALUE entries
  // The idle time-out: the back end is stopped when it sends no message and uses no processor
  // time for this long (a back end that computes between two messages is left to compute).
  double timeoutSeconds = 120;
  // The stall limit (0: none): the back end is stopped when it uses this much processor time
  // without progress, that is without sending a message and without any of progressFiles growing.
  // Processor time rather than wall-clock time, so that a loaded machine does not stop a back end
  // that waits for its turn.
  double stallSeconds = 0;
  std::vector<std::string> progressFiles;  // files the back end writes as it goes (batch texts)
  std::string stdoutFile;                             // where its stdout goes ("" = ours)
  bool closeWhenScriptEnds = true;  // a request beyond the script closes the link
  // Called with every message but the requests as it arrives, while the job runs.
  std::function<void(const Message &)> onMessage;
  // Called when the link has been quiet for about a tenth of a second, while the job runs.
  std::function<void()> onQuiet;
  // Called with the back end's process number, which numbers its process group too, once it has
  // started, and with 0 once it has ended.
  std::function<void(pid_t)> onGroup;
  // A descriptor that becomes readable when the run is to be stopped (-1: none), holding one
  // byte, the signal to pass on to the back end; it then has stopGraceSeconds to end before it
  // is killed.
  int stopFd = -1;
  double stopGraceSeconds = 5;
  // The most bytes one message of the back end may declare (0: whatever a header can declare). A
  // header that declares more fails the job at once, before its body is held (MessageBytesFor).
  size_t maxMessageBytes = 0;
};

struct RunResult {
  bool started = false;
  int exitStatus = -1;  // 0-255 when it exited
  int termSignal = 0;   // non-zero when a signal ended it
  bool timedOut = false;
  bool stalled = false;  // stopped at RunOptions::stallSeconds (timedOut is then set too)
  int stopSignal = 0;   // the signal passed on when the run was stopped (RunOptions::stopFd)
  bool refused = false;  // stopped for breaking the link's rules (error says how)
  int requests = 0;     // request messages received
  std::vector<Message> messages;  // everything but the requests, in order
  std::vector<CSEND_MSG> headers; // the header of every message received, requests included
  std::vector<int> requestAt;     // for each request, how many messages came before it
  std::string error;              // a protocol error the peer saw ("" when none)
  double seconds = -1;            // wall-clock time of the whole job, when its caller measured it

  bool Exited(int status) const { return termSignal == 0 && !timedOut && exitStatus == status; }
  std::vector<const Message *> OfType(int type) const;
  std::vector<std::string> Texts(int type) const;
  // A line that says how the back end ended, for people and test failures.
  std::string Ending() const;
};

// The back end runs in a session and process group of its own: its processor time is that of the
// whole group (a wrapper script and the program it starts count together), and the whole group
// is stopped when the run stops it.
RunResult Run(const RunOptions &options, const Script &script);

// The largest message a back end sends in a job of this many atoms: the normal modes of a
// vibrational analysis, up to 3N vectors of 3N doubles in one message. Every other block is sent
// in pieces of at most CHUNK_BYTES, as a record of some hundred bytes, or as a line of text, all
// far below the floor of 1 MiB, which this never goes under.
size_t MessageBytesFor(size_t atoms);

}  // namespace frontend
