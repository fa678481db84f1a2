// A fixture for the receivers: the link runs over a socketpair inside the test process, a
// thread plays the front end's side of a script (every answer and push, in order), and the
// receivers run inside an error frame so that a refusal comes back as its message id.
#pragma once
#include "frame/scratch_dir.hpp"
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frontend/job.hpp"
#include "frontend/params_files.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace recv_test {

struct Received {
  int type;
  std::string text;  // the body up to its first zero
};

class RecvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter("recv");
    ResetLink();
    ResetTextState();
    ResetErrorState();
    ResetReceptionState();
    InstallTextSeam();
    gEdition = Edition::Ndo;
    debug = -1;
    sent_.clear();
    requests_ = 0;
  }

  void TearDown() override {
    Finish();
    ResetLink();
    ResetTextState();
    ResetErrorState();
    ResetReceptionState();
    gEdition = Edition::Pelmo;
    scratch_.Leave();
  }

  // Runs the receivers in body with the script's blocks arriving as the front end sends them.
  // Returns the id of the fatal error that ended them, 0 when they returned.
  template <class F>
  EMD Receive(const frontend::Script &script, F body) {
    Connect();
    std::vector<unsigned char> bytes;
    for (const frontend::Step &s : script.steps) bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
    writer_ = std::thread([fd = sv_[0], bytes = std::move(bytes)] {
      size_t at = 0;
      while (at < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
    });
    reader_ = std::thread([this] {
      unsigned char buf[65536];
      for (;;) {
        ssize_t n = recv(sv_[0], buf, sizeof buf, 0);
        if (n <= 0) break;
        received_.insert(received_.end(), buf, buf + n);
      }
    });
    EMD emd = 0;
    if (!RunInErrorFrame("recvtest", __LINE__, body)) emd = ErrorID();
    Finish();
    return emd;
  }

  frontend::SemiJob Job(const std::string &method, int atoms = 3) {
    frontend::JobRequest req;
    req.method = frontend::FindMethod(method);
    req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
    req.task = "free-energy";
    for (int i = 0; i < atoms; ++i) {
      frontend::InputAtom a;
      a.z = i == 0 ? 8 : 1;
      a.x = 0.9 * i;
      a.y = 0.1 * i;
      a.z_ = -0.2 * i;
      req.molecule.atoms.push_back(a);
    }
    return frontend::SemiJobOf(req);
  }

  // Every message the receivers sent, requests counted apart.
  std::vector<Received> &Sent() { return sent_; }
  int Requests() const { return requests_; }
  std::vector<std::string> Texts(int type) const {
    std::vector<std::string> out;
    for (const Received &r : sent_)
      if (r.type == type) out.push_back(r.text);
    return out;
  }

 private:
  // Ends the conversation: the back end's side closes, the front end's thread ends, and what
  // the back end wrote is read.
  // A fresh link for each conversation: one socketpair, the back end's end as node 1's
  // connection.
  void Connect() {
    ResetLink();
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv_) != 0) throw std::runtime_error("socketpair failed");
    CONNECTION *c = NewConnection();
    c->nReadFd = c->nWriteFd = sv_[1];
    c->nLowNode = c->nHighNode = 1;
    MyNode = 0;
    RingNode = 0;
    NumNodes = 1;
    Host = 1;
    HostPid = 1;
  }

  void Finish() {
    if (sv_[1] >= 0) {
      shutdown(sv_[1], SHUT_RDWR);
      close(sv_[1]);
      sv_[1] = -1;
    }
    if (writer_.joinable()) writer_.join();
    if (reader_.joinable()) reader_.join();
    size_t at = 0;
    while (received_.size() - at >= static_cast<size_t>(CSEND_MSG_BYTES)) {
      CSEND_MSG h = DecodeHeader(received_.data() + at);
      const size_t len = static_cast<size_t>(h.length);
      if (received_.size() - at - CSEND_MSG_BYTES < len) break;
      const char *body = reinterpret_cast<const char *>(received_.data() + at + CSEND_MSG_BYTES);
      at += CSEND_MSG_BYTES + len;
      if (h.type == MSG_REQUEST) {
        ++requests_;
        continue;
      }
      sent_.push_back({h.type, std::string(body, strnlen(body, len))});
    }
    received_.clear();
    if (sv_[0] >= 0) close(sv_[0]);
    sv_[0] = -1;
  }

  ScratchDir scratch_;
  int sv_[2] = {-1, -1};
  std::thread writer_;
  std::thread reader_;
  std::vector<unsigned char> received_;
  std::vector<Received> sent_;
  int requests_ = 0;
};

}  // namespace recv_test
