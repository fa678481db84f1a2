/*
 * Carries framed messages between this process and its front end: a 32-byte header, then as many
 * body bytes as the header's length says. Sending builds both parts in csend and pushes them
 * through WriteAll to the connection that FindConnection picks. Receiving is a small state
 * machine: GetHeader reads a header and leaves it pending in msg_header, and GetData or
 * DiscardData must consume the whole body before the next header can be read. OpenNode comes
 * first, as it fills the connection table and the node numbers that later headers carry. A lost
 * link ends the process, either in these calls or through the watcher thread of EndWithFrontEnd.
 */
#include "lib/commun/serial/link.hpp"

#include "lib/commun/common/wire.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Receive-side state.
CSEND_MSG msg_header;
unsigned msg_state = 0;  // bit 0: header read, body pending; 2: body consumed
// Descriptor the last header came from; its body is read from the same one.
int nActiveFd = -1;
int nHeaderErrors = 0;   // once non-zero, the next header read ends the process
unsigned char scratch[512];
int rlength = -1;

// What the front end's watcher (EndWithFrontEnd) knows of the receives: how many are under way,
// and how many reads there have been.
std::atomic<int> gReceiving{0};
// Lets the watcher notice a read that began and ended between two of its looks, when gReceiving is
// zero both times.
std::atomic<unsigned> gReads{0};

// Marks a receive as under way for as long as it lives.
struct Receiving {
  Receiving() { ++gReceiving; }
  ~Receiving() {
    // Counted before the receive is marked as over, so whoever sees gReceiving back at zero can
    // already see this read in gReads.
    ++gReads;
    --gReceiving;
  }
  Receiving(const Receiving &) = delete;
  Receiving &operator=(const Receiving &) = delete;
};

void WatchFrontEnd(int fd) {
  for (;;) {
    pollfd p{fd, POLLRDHUP, 0};
    const int n = poll(&p, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    // A poll error or a descriptor that is not open ends the watch alone; the process goes on.
    if (n < 0 || (p.revents & POLLNVAL) != 0) return;
    if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) break;
  }
  // Gone. A receive under way meets the end itself; bytes not yet read are left to the receives
  // to come, for a while.
  constexpr int kLookMs = 250, kQuietLooks = 4, kUnreadLooks = 40;
  unsigned reads = gReads.load();
  // Counts successive looks without a receive; one under way or finished since the last look sets
  // it back to zero. At 250 ms a look, 4 looks make about a second and 40 about ten.
  int quiet = 0;
  for (;;) {
    usleep(kLookMs * 1000);
    const unsigned now = gReads.load();
    int unread = 0;
    // When the count of unread bytes cannot be had, the shorter wait applies.
    if (ioctl(fd, FIONREAD, &unread) != 0) unread = 0;
    quiet = gReceiving.load() == 0 && now == reads ? quiet + 1 : 0;
    reads = now;
    // _exit runs no exit handlers or static destructors, which the main thread's work could still
    // depend on while this thread ends the process.
    if (quiet >= (unread > 0 ? kUnreadLooks : kQuietLooks)) _exit(0);
  }
}

// Writes all bytes, looping over partial writes. A link the front end has closed ends the
// process quietly with status 0, as a failed read of the link does; never by SIGPIPE.
void WriteAll(int fd, const void *buf, size_t len) {
  const unsigned char *p = static_cast<const unsigned char *>(buf);
  while (len > 0) {
    ssize_t n = write(fd, p, len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      LinkMessage("csend: write failed, errno %d.\n", errno);
      exit(0);
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
}

// Reads the pending body into the scratch buffer; false when a read came up short.
bool DrainBody(int length) {
  int left = length;
  while (left > 0) {
    // Takes the body in pieces of at most 512 bytes: 1200 bytes go as 512, 512 and 176.
    int piece = left < int(sizeof scratch) ? left : int(sizeof scratch);
    if (socket_read(nActiveFd, scratch, piece) != piece) return false;
    left -= piece;
  }
  return true;
}

}  // namespace

void EncodeHeader(const CSEND_MSG &h, unsigned char out[CSEND_MSG_BYTES]) {
  // The order of this list is the wire order and must match the offsets in DecodeHeader. PutI32
  // writes little-endian whatever the host's order is.
  const int32_t f[8] = {h.sync, h.type, h.length, h.node, h.pid, h.from_node, h.from_pid, h.app_node};
  for (int i = 0; i < 8; ++i) PutI32(out + 4 * i, f[i]);
}

CSEND_MSG DecodeHeader(const unsigned char in[CSEND_MSG_BYTES]) {
  CSEND_MSG h;
  h.sync = GetI32(in);
  h.type = GetI32(in + 4);
  h.length = GetI32(in + 8);
  h.node = GetI32(in + 12);
  h.pid = GetI32(in + 16);
  h.from_node = GetI32(in + 20);
  h.from_pid = GetI32(in + 24);
  h.app_node = GetI32(in + 28);
  return h;
}

// ---------------------------------------------------------------- connection table

CONNECTION *NewConnection() {
  if (nConnections >= MAX_CONNECTIONS) {
    LinkMessage("Max number of connections exceded");
    return nullptr;
  }
  // Slots are reused after a deletion, so the entry is set back to its defaults. The pointer leads
  // into the table itself and may name another connection, or none, after a DeleteConnection.
  CONNECTION *p = &grConnections[nConnections++];
  *p = CONNECTION{};
  return p;
}

CONNECTION *GetConnectionTable(int *pnConnections) {
  if (pnConnections) *pnConnections = nConnections;
  return grConnections;
}

// The first entry whose node range holds the node wins. Without a match the first entry serves as
// the default route, so the result is never null.
CONNECTION *FindConnection(int nDestNode) {
  for (int i = 0; i < nConnections; ++i)
    if (grConnections[i].nLowNode <= nDestNode && nDestNode <= grConnections[i].nHighNode)
      return &grConnections[i];
  return &grConnections[0];
}

void DeleteConnection(CONNECTION *pConnection) {
  long index = pConnection - grConnections;
  if (index < 0 || index >= nConnections) {
    LinkMessage("DeleteConnection: Invalid Connection");
    return;
  }
  --nConnections;
  // The last entry moves into the gap to keep the table dense; the order of entries is not kept.
  if (index != nConnections) grConnections[index] = grConnections[nConnections];
}

int nGetReadDescriptors(fd_set *fdset) {
  FD_ZERO(fdset);
  int high = -1;
  for (int i = 0; i < nConnections; ++i) {
    FD_SET(grConnections[i].nReadFd, fdset);
    if (grConnections[i].nReadFd > high) high = grConnections[i].nReadFd;
  }
  // This is the nfds argument that select wants, one above the highest descriptor. An empty table
  // gives 0, which GetHeader takes as no connection.
  return high + 1;
}

void InitErrorHandler(PFN_MSGHANDLER pfn, long lData) {
  MsgHandler.pfnMsgHandler = pfn;
  MsgHandler.lData = lData;
}

void PrintConnections() {
  for (int i = 0; i < nConnections; ++i)
    LinkMessage("Conn %d: read %d write %d low %d high %d", i, grConnections[i].nReadFd,
                grConnections[i].nWriteFd, grConnections[i].nLowNode, grConnections[i].nHighNode);
}

void setpid(int pid) { my_pid = pid; }
void setnode(int node) { MyNode = node; }

void OpenNode(int nNodes, short version) {
  // A front end that goes away must end us through the link's own rules, not by a signal.
  signal(SIGPIPE, SIG_IGN);
  CONNECTION *p = NewConnection();
  if (!p) {
    LinkMessage("Unable to set up connection");
    exit(0);
  }
  // Descriptor 0 serves both directions, so it must be open for writing too, as a socket is. The
  // node range 1 to 1 matches Host below, which is how csend finds this entry.
  p->nReadFd = 0;
  p->nWriteFd = 0;
  p->nLowNode = 1;
  p->nHighNode = 1;
  p->pfnShutDown = nullptr;
  p->lData = 0;
  PrevNode = NextNode = RingNode = MyNode = 0;
  NumNodes = nNodes;
  Host = 1;
  InitErrorHandler(DispError, 0);
  my_pid = NodePid = HostPid = 1;
  // The node count goes in the upper 16 bits and the version in the lower: 1 node and version 701
  // give 65536 + 701 = 66237.
  int32_t hello = static_cast<int32_t>((static_cast<uint32_t>(NumNodes) << 16) |
                                       static_cast<uint32_t>(static_cast<int32_t>(version)));
  unsigned char body[4];
  PutI32(body, hello);
  // The node numbers and my_pid must be set by now, because csend copies MyNode and my_pid into
  // the header as the sender.
  csend(MSG_DATA, body, 4, Host, HostPid);
}

void CloseNode() {
  // Runs from the end so that each deletion removes the last entry and moves none. The shutdown
  // callback is called while its entry is still in the table.
  for (int i = nConnections - 1; i >= 0; --i) {
    if (grConnections[i].pfnShutDown) grConnections[i].pfnShutDown(&grConnections[i]);
    DeleteConnection(&grConnections[i]);
  }
}

// ---------------------------------------------------------------- sending

void csend(int type, const void *buf, int len, int node, int pid) {
  CSEND_MSG h{MSG_SYNC, type, len, node, pid, MyNode, my_pid, -1};
  unsigned char head[CSEND_MSG_BYTES];
  EncodeHeader(h, head);
  int fd = FindConnection(node)->nWriteFd;
  // Header and body go out in one write where they fit a small buffer (text lines, requests),
  // as two writes otherwise.
  unsigned char small[1024];
  // The limit is 1024 - 32 = 992 body bytes; 993 already take the second way.
  if (len > 0 && static_cast<size_t>(len) <= sizeof small - sizeof head) {
    std::memcpy(small, head, sizeof head);
    std::memcpy(small + sizeof head, buf, static_cast<size_t>(len));
    WriteAll(fd, small, sizeof head + static_cast<size_t>(len));
    return;
  }
  WriteAll(fd, head, sizeof head);
  if (len > 0) WriteAll(fd, buf, static_cast<size_t>(len));
}

void SendRequest() {
  const unsigned char zero = 0;
  csend(MSG_REQUEST, &zero, 1, Host, 1);
}

void Sync() {}

void RecvFromHost(int typesel, void *buf, int len) {
  Sync();
  // Outside a ring the front end is first asked with a request message, whose body is a single
  // zero byte, and then the answer is awaited.
  if (RingNode == 0) SendRequest();
  crecv(typesel, buf, len);
  Sync();
}

// ---------------------------------------------------------------- receiving

bool TypeSelected(int typesel, int type) {
  // A selector of -1 takes every type and one from 0 up takes just that type. Other negative
  // values are bit masks: bits 0 to 29 stand for those types and bit 30 for all the rest. So
  // 0x80000400 takes type 10 alone, and 0xC0000000 takes type 9999 but not type 10.
  if (typesel == -1) return true;
  if (typesel >= 0) return type == typesel;
  uint32_t bits = static_cast<uint32_t>(typesel);
  if (type >= 0 && type < 30) return (bits >> type) & 1u;
  return (bits >> 30) & 1u;
}

// Keeps reading until len bytes are there. A smaller result means end of stream or a read error,
// so callers compare it with the length they asked for.
int socket_read(int fd, void *buff, int len) {
  const Receiving receiving;
  unsigned char *p = static_cast<unsigned char *>(buff);
  int got = 0;
  while (got < len) {
    ssize_t n = read(fd, p + got, static_cast<size_t>(len - got));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

// Returns 1 with a header pending in msg_header, at once if one is pending already, and 0 on
// failure. It waits without a time limit.
int GetHeader() {
  for (;;) {
    if (nHeaderErrors != 0) exit(0);
    // A consumed body leaves state 2, so that msg_header stays readable for the info functions
    // until the next header is wanted.
    if (msg_state == 2) msg_state = 0;
    if (msg_state & 1u) return 1;

    fd_set fds;
    int nfds = nGetReadDescriptors(&fds);
    if (nfds == 0) {
      LinkMessage("No connections open.\n");
      return 0;
    }
    int ready;
    for (;;) {
      const Receiving receiving;
      errno = 0;
      ready = select(nfds, &fds, nullptr, nullptr, nullptr);
      if (ready >= 0 || (errno != 0 && errno != EINTR)) break;
      // The set cannot be relied on after a failed select, so it is filled again before the wait
      // is repeated.
      nGetReadDescriptors(&fds);
    }
    if (ready < 0) {
      LinkMessage("GetHeader: error select on read fnd %d, errno %d.\n", ready, errno);
      ++nHeaderErrors;
      return 0;
    }
    nActiveFd = -1;
    // With several descriptors ready, the lowest is served; the others are still ready at the next
    // call.
    for (int fd = 0; fd < nfds; ++fd)
      if (FD_ISSET(fd, &fds)) {
        nActiveFd = fd;
        break;
      }
    if (nActiveFd < 0) {
      LinkMessage("GetHeader: select failed.\n");
      ++nHeaderErrors;
      return 0;
    }

    unsigned char raw[CSEND_MSG_BYTES];
    std::memset(raw, 0, sizeof raw);
    msg_header = CSEND_MSG{};
    if (socket_read(nActiveFd, raw, CSEND_MSG_BYTES) != CSEND_MSG_BYTES) {
      LinkMessage("GetHeader: socket read failed...");
      ++nHeaderErrors;
      return 0;
    }
    msg_header = DecodeHeader(raw);
    if (msg_header.sync == MSG_SYNC) {
      // Must be set before DiscardData below, which reads nothing unless a body is pending.
      msg_state |= 1u;
      if (msg_header.app_node == MyNode || msg_header.from_node == MyNode) {
        // Our own message looped back: read it away and take the next one.
        if (!DiscardData()) exit(2);
        continue;
      }
      return 1;
    }
    if (msg_header.sync == MSG_QUIT) exit(0);
    LinkMessage("Sender and Receiver out of sync");
    ++nHeaderErrors;
    return 0;
  }
}

int GetData(void *buf, int len) {
  if (!(msg_state & 1u) && !GetHeader()) return -1;
  // A negative length in the header counts as an empty body.
  int length = msg_header.length < 0 ? 0 : msg_header.length;
  int take = length < len ? length : len;
  if (take < 0) take = 0;
  if (take > 0 && socket_read(nActiveFd, buf, take) != take) {
    LinkMessage("GetData: read failed");
    return -1;
  }
  // The part that does not fit buf is read away, or the next header would be read from the middle
  // of this body. With length 100 and len 64, 64 bytes are stored, 36 drained and 64 returned.
  if (length > take && !DrainBody(length - take)) {
    LinkMessage("GetData: read failed");
    return -1;
  }
  msg_state = 2;
  return take;
}

int DiscardData() {
  if (!(msg_state & 1u)) {
    msg_state = 0;
    return 1;
  }
  int length = msg_header.length < 0 ? 0 : msg_header.length;
  if (!DrainBody(length)) {
    LinkMessage("GetData: read failed");
    return 0;
  }
  msg_state = 2;
  return 1;
}

// Waits for the first message the selector takes. Messages it passes over are dropped, not kept
// for a later call.
void crecv(int typesel, void *buf, int len) {
  for (;;) {
    if (!GetHeader()) return;
    // Alive messages are dropped before the selector is asked, so even a selector for their type
    // does not get them.
    if (msg_header.type == MSG_ALIVE) {
      LinkMessage("GetHeader: received alive message.\n");
      if (!DiscardData()) exit(2);
      continue;
    }
    if (!TypeSelected(typesel, msg_header.type)) {
      if (!DiscardData()) {
        LinkMessage("Discarding msg type %d\n", msg_header.type);
        exit(2);  // the header would stay pending and the wait would spin on it
      }
      continue;
    }
    if (GetData(buf, len) < 0) exit(2);
    return;
  }
}

// Waits for a header if none is pending. It leaves the header pending whether it matches or not,
// so the next receive starts with the same message.
int iprobe(int typesel) {
  if (!GetHeader()) return 0;
  return TypeSelected(typesel, msg_header.type) ? 1 : 0;
}

// These describe the last header read, also after its body was consumed. The count is the length
// that was sent, which can be more than GetData stored.
int infocount() { return msg_header.length; }
int infonode() { return msg_header.from_node; }
int infopid() { return msg_header.from_pid; }
int infotype() { return msg_header.type; }
int infodestination() { return msg_header.node; }

void ForwardMsg(const void *pData) {
  // Works on a copy, so the change to app_node does not show in the pending header.
  CSEND_MSG h = msg_header;
  const int length = h.length > 0 ? h.length : 0;
  unsigned char head[CSEND_MSG_BYTES];
  if (h.node == -1) {
    if (h.app_node == -1) h.app_node = MyNode;
    EncodeHeader(h, head);
    for (int i = 0; i < nConnections; ++i) {
      const CONNECTION &c = grConnections[i];
      if (c.nLowNode == h.from_node && c.nHighNode == h.from_node) continue;  // back to the sender
      WriteAll(c.nWriteFd, head, sizeof head);
      if (length > 0) WriteAll(c.nWriteFd, pData, static_cast<size_t>(length));
    }
    return;
  }
  EncodeHeader(h, head);
  const int fd = FindConnection(h.node)->nWriteFd;
  WriteAll(fd, head, sizeof head);
  if (length > 0) WriteAll(fd, pData, static_cast<size_t>(length));
}

bool dumpmem(const char *fname, const void *mem, int size) {
  if (!fname || (size > 0 && !mem)) return false;
  FILE *f = std::fopen(fname, "wb");
  if (!f) return false;
  const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
  const bool ok = n == 0 || std::fwrite(mem, 1, n, f) == n;
  // The file is closed whether or not the write succeeded, and a failed close counts as failure
  // because buffered bytes may be written only then.
  return std::fclose(f) == 0 && ok;
}

void Transfer(const void *OutPtr, int NumBytes, void *InPtr, int BuffSize) {
  if (BuffSize < NumBytes) LinkMessage("Transfer: Numbytes > BuffSize");
  int n = NumBytes < BuffSize ? NumBytes : BuffSize;
  if (n > 0) std::memmove(InPtr, OutPtr, static_cast<size_t>(n));
  // Records the full size offered, even when the copy was cut: 10 bytes into room for 4 copy 4,
  // and ringcount gives 10.
  rlength = NumBytes;
}

int ringcount() { return rlength; }

bool LinkFailed() { return nHeaderErrors != 0; }

// ---------------------------------------------------------------- library texts

void error_msg(const char *fmt, ...) {
  // Opened and closed for each message, so every line is in the file even if the process ends
  // right after. If it cannot be opened, the message is dropped.
  FILE *f = std::fopen(deb_file, "a");
  if (!f) return;
  std::fprintf(f, "Pid(%d) : ", static_cast<int>(getpid()));
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
  std::fflush(f);
  std::fclose(f);
}

// The text goes through "%s" so that a percent sign in it is not taken as a format.
void DispError(long, const char *szMsg) { error_msg("%s", szMsg); }

void LinkMessage(const char *fmt, ...) {
  // Without a handler messages are dropped, as is the case until InitErrorHandler has run. Longer
  // texts are cut to 511 characters.
  if (!MsgHandler.pfnMsgHandler) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  MsgHandler.pfnMsgHandler(MsgHandler.lData, text);
}

// Only forgets the connections: descriptors stay open, shutdown callbacks are not called, and a
// watcher thread already started goes on.
void ResetLink() {
  nConnections = 0;
  MsgHandler = MSG_HANDLER{};
  MyNode = -3;
  my_pid = 0;
  RingNode = NextNode = PrevNode = NumNodes = Host = HostPid = NodePid = 0;
  msg_header = CSEND_MSG{};
  msg_state = 0;
  nActiveFd = -1;
  nHeaderErrors = 0;
  rlength = -1;
}

void EndWithFrontEnd() {
  if (nConnections == 0) return;
  // The descriptor is passed by value, so the thread does not look at the table again. The call
  // has an effect only after OpenNode has made a connection.
  std::thread(WatchFrontEnd, grConnections[0].nReadFd).detach();
}
