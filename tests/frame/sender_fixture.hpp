// A fixture for the senders, the driver and the export file: a fresh working directory, a link
// to ourselves over a socketpair whose far end a thread reads, every per-job state cleared
// before and after each test, and helpers that build the state a set-up and an SCF would leave
// (atoms, task, orbital map, orbital results, coefficients).
#pragma once
#include "frame/scratch_dir.hpp"
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/peer.hpp"
#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace sender_test {

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Every per-job state the senders, the driver and the export file read.
inline void ResetAllJobState() {
  ResetReceptionState();
  ResetJobArrays();
  ResetOrbitalMap();
  ResetOrbitalResults();
  ResetElectronState();
  ResetResultsState();
  ResetSpectraState();
  gComputeSeam = ComputeSeam{};
  ResetDriverState();
  fByteOrder = 0;
}

// One atom of a test molecule.
struct TestAtom {
  TestAtom(int z_number = 1, double x_ = 0, double y_ = 0, double zc = 0, std::vector<int> b = {}, int u = 0)
      : z(z_number), x(x_), y(y_), z_(zc), bonds(std::move(b)), unselected(u) {}
  int z = 1;
  double x = 0, y = 0, z_ = 0;
  std::vector<int> bonds;  // 0-based neighbours
  int unselected = 0;      // 1 outside the quantum region, -1 capping atom
};

class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter("send");
    ResetLink();
    ResetTextState();
    ResetErrorState();
    ResetAllJobState();
    InstallTextSeam();
    gEdition = Edition::Ndo;
    Connect();
  }

  void TearDown() override {
    Collect();
    ResetLink();
    ResetTextState();
    ResetErrorState();
    ResetAllJobState();
    gEdition = Edition::Pelmo;
    scratch_.Leave();
  }

  // Ends the conversation and returns every message sent since the fixture connected.
  std::vector<frontend::Message> Collect() {
    if (sv_[1] >= 0) {
      shutdown(sv_[1], SHUT_RDWR);
      close(sv_[1]);
      sv_[1] = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (sv_[0] >= 0) close(sv_[0]);
    sv_[0] = -1;
    size_t at = 0;
    while (bytes_.size() - at >= static_cast<size_t>(CSEND_MSG_BYTES)) {
      CSEND_MSG h = DecodeHeader(bytes_.data() + at);
      const size_t len = static_cast<size_t>(h.length);
      if (bytes_.size() - at - CSEND_MSG_BYTES < len) break;
      frontend::Message m;
      m.type = h.type;
      m.body.assign(bytes_.begin() + static_cast<long>(at + CSEND_MSG_BYTES),
                    bytes_.begin() + static_cast<long>(at + CSEND_MSG_BYTES + len));
      messages_.push_back(std::move(m));
      at += CSEND_MSG_BYTES + len;
    }
    bytes_.clear();
    return messages_;
  }

  // The messages of result types (data, charges, spins), texts left out.
  std::vector<frontend::Message> Results() {
    std::vector<frontend::Message> out;
    for (const frontend::Message &m : Collect())
      if (m.type == MSG_DATA || m.type == MSG_CHARGES || m.type == MSG_SPINS) out.push_back(m);
    return out;
  }
  std::vector<std::string> Texts(int type) {
    std::vector<std::string> out;
    for (const frontend::Message &m : Collect())
      if (m.type == type) out.push_back(m.Text());
    return out;
  }
  // The conversation as the peer would record it.
  frontend::RunResult AsRun() {
    frontend::RunResult r;
    r.messages = Collect();
    return r;
  }

  // A molecule in task order = atom order unless order is given (1-based atom numbers of the
  // task positions, capping atoms last). Orbitals: 1 for H and He, 4 otherwise.
  void Molecule(const std::vector<TestAtom> &atoms, std::vector<int> order = {}, int method = 5) {
    natoms = static_cast<int32_t>(atoms.size());
    atom.assign(atoms.size(), AtomRecord{});
    for (size_t i = 0; i < atoms.size(); ++i) {
      AtomRecord &a = atom[i];
      a.number = static_cast<int32_t>(i + 1);
      a.atnum = atoms[i].unselected == -1 ? atoms[i].z + 105 : atoms[i].z;
      a.unselected = atoms[i].unselected;
      a.x = atoms[i].x;
      a.y = atoms[i].y;
      a.z = atoms[i].z_;
      a.nbonds = static_cast<int32_t>(atoms[i].bonds.size());
      for (size_t k = 0; k < atoms[i].bonds.size(); ++k) a.bonds[k] = atoms[i].bonds[k];
    }
    if (order.empty())
      for (size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i].unselected != 1) order.push_back(static_cast<int>(i + 1));
    task->indexreal.assign(order.begin(), order.end());
    SelectedAtoms = static_cast<int32_t>(order.size());
    NumOnBoundary = 0;
    for (const TestAtom &a : atoms) NumOnBoundary += a.unselected == -1 ? 1 : 0;
    task->iatbegin = 1;
    task->iatend = SelectedAtoms;
    task->icolbegin = 1;
    extra->method = method;
    AtomIndex.assign(atoms.size(), -1);
    for (size_t p = 0; p < order.size(); ++p) AtomIndex[static_cast<size_t>(order[p] - 1)] = static_cast<int32_t>(p + 1);

    molorb->icolb.assign(order.size(), 0);
    molorb->icole.assign(order.size(), 0);
    int32_t next = 1;
    for (size_t p = 0; p < order.size(); ++p) {
      const int z = atoms[static_cast<size_t>(order[p] - 1)].z;
      if (z <= 0) continue;
      const int n = z <= 2 ? 1 : 4;
      molorb->icolb[p] = next;
      molorb->icole[p] = next + n - 1;
      next += n;
    }
    TotalOrbitals = next - 1;
    task->icolend = TotalOrbitals;
    gradient.assign(3 * order.size(), 0.0);
    datom.assign(3 * atoms.size(), 0.0);
    for (size_t i = 0; i < atoms.size(); ++i) {
      datom[3 * i] = atoms[i].x;
      datom[3 * i + 1] = atoms[i].y;
      datom[3 * i + 2] = atoms[i].z_;
    }
  }

  // Orbital results of ResultBuffer = T (2T for UHF) entries with distinct values, order the
  // identity, and coefficient arrays of T x T (zeros unless filled).
  void FillOrbitalResults(bool uhf) {
    QuantumInfo.nHFMethod = uhf ? 1 : 0;
    const int32_t T = TotalOrbitals;
    ResultBuffer = uhf ? 2 * T : T;
    auto &r = *MAOResults;
    const size_t N = static_cast<size_t>(ResultBuffer);
    r.eigenvalues.resize(N);
    r.occupancies.resize(N);
    r.order.resize(N);
    r.populations.resize(N);
    r.symnumbers.resize(N);
    r.labels.resize(N);
    for (size_t i = 0; i < N; ++i) {
      r.eigenvalues[i] = -10.0 + static_cast<double>(i);
      r.occupancies[i] = i < 2 ? 2.0 : 0.0;
      r.order[i] = static_cast<int32_t>(i % static_cast<size_t>(T));
      r.populations[i] = 0.1 * static_cast<double>(i + 1);
      r.symnumbers[i] = static_cast<int32_t>(i + 1);
      r.labels[i] = {'A', static_cast<char>('0' + i % 10), 0, 0};
    }
    std::memcpy(r.pointgroup, "C2v", 3);
    ca.assign(static_cast<size_t>(T) * static_cast<size_t>(T), 0.0);
    if (uhf) cb.assign(static_cast<size_t>(T) * static_cast<size_t>(T), 0.0);
  }

  const std::string &Dir() const { return scratch_.path(); }

 private:
  void Connect() {
    messages_.clear();
    bytes_.clear();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
    CONNECTION *c = NewConnection();
    c->nReadFd = c->nWriteFd = sv_[1];
    c->nLowNode = c->nHighNode = 1;
    MyNode = 0;
    RingNode = 0;
    NumNodes = 1;
    Host = 1;
    HostPid = 1;
    reader_ = std::thread([this] {
      unsigned char buf[65536];
      for (;;) {
        ssize_t n = recv(sv_[0], buf, sizeof buf, 0);
        if (n <= 0) break;
        bytes_.insert(bytes_.end(), buf, buf + n);
      }
    });
  }

  ScratchDir scratch_;
  int sv_[2] = {-1, -1};
  std::thread reader_;
  std::vector<unsigned char> bytes_;
  std::vector<frontend::Message> messages_;
};

// The doubles of a message body.
inline std::vector<double> Doubles(const std::vector<unsigned char> &body, bool foreign = false) {
  std::vector<double> v(body.size() / 8);
  DecodeDoubles(body.data(), v.size(), v.data(), foreign);
  return v;
}

// Bodies of consecutive messages joined.
inline std::vector<unsigned char> Join(const std::vector<frontend::Message> &m, size_t from, size_t n) {
  std::vector<unsigned char> out;
  for (size_t i = from; i < from + n && i < m.size(); ++i) out.insert(out.end(), m[i].body.begin(), m[i].body.end());
  return out;
}

}  // namespace sender_test
