// Cube files of the plot planes: the layout read back by a reader written here from the format's
// description, the plot settings orlorun derives, and the plot blocks taken out of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "frontend/cube_file.hpp"
#include "lib/commun/serial/link.hpp"

namespace {

using frontend::CubeAtom;
using frontend::CubeGrid;

// A reader of the cube format: header, atoms, then values with the third index fastest.
struct ReadCube {
  int natoms = 0;
  double origin[3] = {};
  int n[3] = {};
  double axis[3][3] = {};
  std::vector<double> atomRows;  // 5 per atom
  std::vector<double> values;
  std::vector<std::string> lines;
};
ReadCube Parse(const std::string &text) {
  ReadCube c;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) c.lines.push_back(line);
  std::istringstream h(c.lines.at(2));
  h >> c.natoms >> c.origin[0] >> c.origin[1] >> c.origin[2];
  for (int a = 0; a < 3; ++a) {
    std::istringstream s(c.lines.at(3 + static_cast<size_t>(a)));
    s >> c.n[a] >> c.axis[a][0] >> c.axis[a][1] >> c.axis[a][2];
  }
  for (int a = 0; a < c.natoms; ++a) {
    std::istringstream s(c.lines.at(6 + static_cast<size_t>(a)));
    for (int k = 0; k < 5; ++k) {
      double v;
      s >> v;
      c.atomRows.push_back(v);
    }
  }
  for (size_t l = 6 + static_cast<size_t>(c.natoms); l < c.lines.size(); ++l) {
    std::istringstream s(c.lines[l]);
    double v;
    while (s >> v) c.values.push_back(v);
  }
  return c;
}

TEST(CubeFile, PlanesBecomeACubeWithZAsTheThirdAxis) {
  // 3 columns, 2 rows, 8 planes; value = 100 plane + 10 row + column.
  const int nh = 3, nv = 2, np = 8;
  std::vector<double> planes;
  for (int k = 0; k < np; ++k)
    for (int i = 0; i < nv; ++i)
      for (int j = 0; j < nh; ++j) planes.push_back(100 * k + 10 * i + j + 0.25);
  const double O[3] = {-1.5, 2, 0.5}, H[3] = {0.3, 0, 0}, V[3] = {0, 0.4, 0};
  CubeGrid g = frontend::CubeFromPlanes(nh, nv, np, O, H, V, 0.3, planes);
  const std::vector<CubeAtom> atoms = {{8, 0, 0, 0.2}, {1, 1.4, 0.1, -0.9}};
  ReadCube c = Parse(frontend::CubeText("title one", "title\ntwo", atoms, g));
  EXPECT_EQ(c.lines[0], "title one");
  EXPECT_EQ(c.lines[1], "title two");
  EXPECT_EQ(c.natoms, 2);
  EXPECT_EQ(c.n[0], nh);
  EXPECT_EQ(c.n[1], nv);
  EXPECT_EQ(c.n[2], np);
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c.origin[k], O[k]);
  const double want[3][3] = {{0.3, 0, 0}, {0, 0.4, 0}, {0, 0, 0.3}};
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c.axis[a][k], want[a][k]);
  EXPECT_EQ(c.atomRows, (std::vector<double>{8, 8, 0, 0, 0.2, 1, 1, 1.4, 0.1, -0.9}));
  // Value (i1, i2, i3) at position (i1 n2 + i2) n3 + i3: column, row, plane.
  ASSERT_EQ(c.values.size(), static_cast<size_t>(nh * nv * np));
  for (int j = 0; j < nh; ++j)
    for (int i = 0; i < nv; ++i)
      for (int k = 0; k < np; ++k)
        EXPECT_NEAR(c.values[static_cast<size_t>((j * nv + i) * np + k)], 100 * k + 10 * i + j + 0.25, 1e-9);
  // Six values a line: a run of 8 takes two lines.
  EXPECT_EQ(c.lines.size(), 6u + 2u + static_cast<size_t>(nh * nv) * 2u);
}

TEST(CubeFile, BadGridsAndValuesAreRefused) {
  const double O[3] = {0, 0, 0}, H[3] = {1, 0, 0}, V[3] = {0, 1, 0};
  EXPECT_THROW(frontend::CubeFromPlanes(2, 2, 2, O, H, V, 1, std::vector<double>(7)), std::runtime_error);
  EXPECT_THROW(frontend::CubeFromPlanes(0, 2, 2, O, H, V, 1, {}), std::runtime_error);
  CubeGrid g = frontend::CubeFromPlanes(1, 1, 2, O, H, V, 1, {1.0, std::numeric_limits<double>::quiet_NaN()});
  EXPECT_THROW(frontend::CubeText("", "", {}, g), std::runtime_error);
  EXPECT_THROW(frontend::WriteCube("/nonexistent-dir/x.cube", "x"), std::runtime_error);
}

TEST(CubeFile, PlotSettingsCoverTheMoleculeWithItsMargin) {
  frontend::InputMolecule water;
  const double xyz[3][4] = {{8, 0, 0, 0.1}, {1, 0.76, 0, -0.5}, {1, -0.76, 0, -0.5}};
  for (const auto &r : xyz) {
    frontend::InputAtom a;
    a.z = static_cast<int>(r[0]);
    a.x = r[1], a.y = r[2], a.z_ = r[3];
    water.atoms.push_back(a);
  }
  frontend::PlotRequest r;
  r.type = 2;
  r.orbital = 3;
  r.spacing = 0.2;
  r.margin = 4.0;
  QuantumInfoRecord q;
  frontend::SetPlotSettings(r, water, q);
  EXPECT_EQ(q.fGraph, 1);
  EXPECT_EQ(q.nOrbitalType, 2);
  EXPECT_EQ(q.nOffsetType, 2);
  EXPECT_EQ(q.nOffset, 3);
  EXPECT_DOUBLE_EQ(q.X0, -4.76);
  EXPECT_DOUBLE_EQ(q.Y0, -4.0);
  EXPECT_DOUBLE_EQ(q.Z0, -4.5);
  EXPECT_EQ(q.nHorizontal, 48);  // 9.52 / 0.2 + 1
  EXPECT_EQ(q.nVerttical, 41);   // 8 / 0.2 + 1
  EXPECT_EQ(q.nContours, 44);    // 8.6 / 0.2 + 1
  EXPECT_DOUBLE_EQ(q.XH, 0.2);   // the plane step along z is XH
  EXPECT_DOUBLE_EQ(q.YV, 0.2);
  EXPECT_EQ(q.XV, 0.0);
  EXPECT_EQ(q.ZH, 0.0);
  // The highest occupied orbital when no number is given.
  r.orbital = 0;
  frontend::SetPlotSettings(r, water, q);
  EXPECT_EQ(q.nOffsetType, 1);
  EXPECT_EQ(q.nOffset, 0);

  struct Bad {
    double spacing, margin;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (Bad b : {Bad{0, 4}, Bad{-0.2, 4}, Bad{nan, 4}, Bad{5, 4}, Bad{0.2, -1}, Bad{0.2, nan}, Bad{0.2, 80},
                Bad{0.01, 50}}) {
    r.spacing = b.spacing;
    r.margin = b.margin;
    EXPECT_THROW(frontend::SetPlotSettings(r, water, q), std::runtime_error) << b.spacing << " " << b.margin;
  }
}

frontend::Message Msg(int type, std::vector<unsigned char> body) {
  frontend::Message m;
  m.type = type;
  m.body = std::move(body);
  return m;
}

TEST(CubeFile, PlotBlocksAreTakenFromTheEndOfTheRun) {
  QuantumInfoRecord q;
  q.nHorizontal = 64;
  q.nVerttical = 40;  // 20480 bytes a block: one message of 16384 and one of 4096
  std::vector<double> values(64 * 40 * 2);
  for (size_t k = 0; k < values.size(); ++k) values[k] = 0.5 * static_cast<double>(k) - 3;
  std::vector<unsigned char> bytes(values.size() * 8);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  frontend::RunResult run;
  run.messages.push_back(Msg(MSG_DATA, std::vector<unsigned char>(24, 1)));  // an earlier result
  for (size_t at = 0; at < bytes.size(); at += 20480) {
    run.messages.push_back(Msg(MSG_DATA, {bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 16384}));
    if (at == 0) run.messages.push_back(Msg(MSG_WARNING, {'w', 0}));
    run.messages.push_back(
        Msg(MSG_DATA, {bytes.begin() + static_cast<long>(at) + 16384, bytes.begin() + static_cast<long>(at) + 20480}));
  }
  frontend::RunResult copy = run;
  EXPECT_EQ(frontend::TakePlotBlocks(run, q, 2), values);
  ASSERT_EQ(run.messages.size(), 2u);  // the earlier result and the warning stay
  EXPECT_EQ(run.messages[0].body.size(), 24u);
  EXPECT_EQ(run.messages[1].type, MSG_WARNING);
  // Three blocks were not sent.
  EXPECT_THROW(frontend::TakePlotBlocks(copy, q, 3), std::runtime_error);
}

}  // namespace
