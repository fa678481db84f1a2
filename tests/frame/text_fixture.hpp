// A fixture for the texts: a fresh working directory for the files the sinks write, a link to
// ourselves over a socketpair that records every message the sinks send, and a clean text
// state before and after each test.
#pragma once
#include "frame/scratch_dir.hpp"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"

namespace texts_test {

struct SentText {
  int type;
  std::string text;  // body up to its terminating zero
  int length;        // body length as sent
};

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter("texts");
    ResetLink();
    ResetTextState();
    ResetErrorState();
    InstallTextSeam();
    gPrint = PrintContext{};
    gEdition = Edition::Pelmo;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
    fcntl(sv_[0], F_SETFL, fcntl(sv_[0], F_GETFL) | O_NONBLOCK);
    CONNECTION *c = NewConnection();
    c->nReadFd = c->nWriteFd = sv_[1];
    c->nLowNode = c->nHighNode = 1;
    MyNode = 0;
    Host = 1;
    HostPid = 1;
  }

  void TearDown() override {
    ResetLink();
    ResetTextState();
    ResetErrorState();
    gEdition = Edition::Pelmo;
    close(sv_[0]);
    close(sv_[1]);
    scratch_.Leave();
  }

  // Every message sent since the last call.
  std::vector<SentText> Sent() {
    std::vector<SentText> out;
    unsigned char head[CSEND_MSG_BYTES];
    while (ReadAll(head, sizeof head)) {
      CSEND_MSG h = DecodeHeader(head);
      std::vector<char> body(static_cast<size_t>(h.length));
      if (h.length > 0 && !ReadAll(body.data(), body.size())) break;
      out.push_back({h.type, std::string(body.data(), strnlen(body.data(), body.size())), h.length});
    }
    return out;
  }

  // Exactly one message was sent since the last call, of this type and text; returns the text.
  std::string ExpectOneSent(int type, const std::string &text) {
    auto sent = Sent();
    EXPECT_EQ(sent.size(), 1u);
    if (sent.empty()) return "";
    EXPECT_EQ(sent[0].type, type);
    EXPECT_EQ(sent[0].text, text);
    return sent[0].text;
  }

  std::string File(const std::string &name) { return ReadFile(scratch_.path() + "/" + name); }
  bool Exists(const std::string &name) { return std::filesystem::exists(scratch_.path() + "/" + name); }
  const std::string &Dir() const { return scratch_.path(); }

  // Batch mode with the batch text file Batch<index>.txt in the working directory.
  void StartBatch(int index = 7) {
    ComputeMode = 1;
    BatchIndex = index;
    std::snprintf(szLogPath, sizeof szLogPath, "%s/Batch%d.txt", scratch_.path().c_str(), index);
    StartOutput();
    ASSERT_NE(outputfile, nullptr);
  }
  std::string BatchText() {
    if (outputfile) std::fflush(outputfile);
    return ReadFile(szLogPath);
  }

 private:
  bool ReadAll(void *buf, size_t n) {
    char *p = static_cast<char *>(buf);
    size_t got = 0;
    while (got < n) {
      ssize_t r = read(sv_[0], p + got, n - got);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }

  ScratchDir scratch_;
  int sv_[2] = {-1, -1};
};

}  // namespace texts_test
