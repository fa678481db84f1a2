// The link to the front end: one byte stream on descriptor 0 carrying framed messages both ways.
#pragma once
#include <cstdint>
#include <sys/select.h>

// Sync words and message types of the header.
inline constexpr int32_t MSG_SYNC = 0x5A5A;
inline constexpr int32_t MSG_QUIT = 0x3B2C;

inline constexpr int MSG_DATA = 10;
inline constexpr int MSG_CONTROL = 11;
inline constexpr int MSG_ALIVE = 12;
inline constexpr int MSG_CHARGES = 20;
inline constexpr int MSG_SPINS = 21;
inline constexpr int MSG_LOG = 9994;
inline constexpr int MSG_STATUS = 9995;
inline constexpr int MSG_WARNING = 9996;
inline constexpr int MSG_ERROR = 9997;
inline constexpr int MSG_DEBUG = 9998;
inline constexpr int MSG_REQUEST = 9999;

// Interface version announced by the hello message (all four back ends).
inline constexpr int16_t BackendVersion = 701;

// Largest pieces of a chunked block.
inline constexpr int CHUNK_BYTES = 16384;
inline constexpr int ATOMS_PER_BLOCK = 136;
inline constexpr int XYZ_PER_BLOCK = 682;

// The 32-byte message header; on the wire eight little-endian 32-bit integers in this order.
struct CSEND_MSG {
  int32_t sync = 0;
  int32_t type = 0;
  int32_t length = 0;
  int32_t node = 0;
  int32_t pid = 0;
  int32_t from_node = 0;
  int32_t from_pid = 0;
  int32_t app_node = 0;
};
inline constexpr int CSEND_MSG_BYTES = 32;

void EncodeHeader(const CSEND_MSG &h, unsigned char out[CSEND_MSG_BYTES]);
CSEND_MSG DecodeHeader(const unsigned char in[CSEND_MSG_BYTES]);

struct CONNECTION;
using PFN_SHUTDOWN = void (*)(CONNECTION *);

struct CONNECTION {
  int nReadFd = -1;
  int nWriteFd = -1;
  int nLowNode = 0;
  int nHighNode = 0;
  uint32_t wConnType = 0;
  uint32_t nInputId = 0;
  PFN_SHUTDOWN pfnShutDown = nullptr;
  long lData = 0;
};
inline constexpr int MAX_CONNECTIONS = 10;

using PFN_MSGHANDLER = void (*)(long lData, const char *szMsg);
struct MSG_HANDLER {
  PFN_MSGHANDLER pfnMsgHandler = nullptr;
  long lData = 0;
};

// Node globals (process-wide).
inline int32_t MyNode = -3;
inline int32_t my_pid = 0;
inline int32_t RingNode = 0;
inline int32_t NextNode = 0;
inline int32_t PrevNode = 0;
inline int32_t NumNodes = 0;
inline int32_t Host = 0;
inline int32_t HostPid = 0;
inline int32_t NodePid = 0;

inline CONNECTION grConnections[MAX_CONNECTIONS];
inline int nConnections = 0;
inline MSG_HANDLER MsgHandler;

// Name of the link's error log in the working directory.
inline const char *deb_file = "QuenvaleError.log";

// Connection table and node.
void OpenNode(int nNodes, short version);
void CloseNode();
CONNECTION *NewConnection();
CONNECTION *GetConnectionTable(int *pnConnections);
CONNECTION *FindConnection(int nDestNode);
void DeleteConnection(CONNECTION *pConnection);
int nGetReadDescriptors(fd_set *fdset);
void InitErrorHandler(PFN_MSGHANDLER pfn, long lData);
void PrintConnections();
void setpid(int pid);
void setnode(int node);

// Sending and receiving.
void csend(int type, const void *buf, int len, int node, int pid);
void crecv(int typesel, void *buf, int len);
void RecvFromHost(int typesel, void *buf, int len);
void SendRequest();
int GetHeader();
int GetData(void *buf, int len);
int DiscardData();
int socket_read(int fd, void *buff, int len);
void Transfer(const void *OutPtr, int NumBytes, void *InPtr, int BuffSize);
int ringcount();
void Sync();
int iprobe(int typesel);
int infocount();
int infonode();
int infopid();
int infotype();
int infodestination();
// Writes the last header read and infocount() bytes of pData (which must hold them) onward: a
// header addressed to node -1 is a broadcast to every connection except the one that serves
// exactly its sender (an app_node of -1 becomes MyNode first); any other goes to the connection
// that serves its node.
void ForwardMsg(const void *pData);
// Writes size bytes of mem to the file fname, created anew (or truncated); false when the file
// cannot be created or written.
bool dumpmem(const char *fname, const void *mem, int size);

// Library texts: the callback and the error log.
void DispError(long lData, const char *szMsg);
void error_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void LinkMessage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// True when typesel takes a message of this type (crecv's selector rules).
bool TypeSelected(int typesel, int type);

// True once a header read has failed: the next receive ends the process, and a receiver
// must not go on with a buffer that the failed receive left untouched.
bool LinkFailed();

// Returns the link to its state at process start (tests that run many links in one process).
void ResetLink();

// Makes a back end end when its front end has gone, also in the middle of a long computation: a
// thread waits for the far end of the link on descriptor 0 to close. A receive or a send that
// meets the closed link ends the process by the link's own rules; the thread ends it, with
// status 0 as those do, once the link has not been read for a second (nor holds unread bytes,
// unless it has not been read for ten). A front end killed outright closes its end too, so this
// reaches a back end that a wrapper script started as well as one started directly.
void EndWithFrontEnd();
