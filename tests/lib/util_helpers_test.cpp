// The memory, file and string helpers, the callback heap sort and the element mass table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/util/element_masses.hpp"
#include "lib/util/error.hpp"
#include "lib/util/files.hpp"
#include "lib/util/memory.hpp"
#include "lib/util/strings.hpp"
#include "lib/util/util_ids.hpp"
#include "frame/scratch_dir.hpp"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Error state, utility ids and the text seam are process-wide, so each test clears them before and
// after its run. Without that, an id configured by one test would make the quiet failures of the
// next one raise.
struct UtilState : ::testing::Test {
  void SetUp() override {
    ResetErrorState();
    ResetUtilState();
    gTextSeam = TextSeam{};
    // Counts error texts and ignores the rest. The lambda has no captures, which is why the
    // counter is a static member.
    gTextSeam.ShowText = [](int fError, const char *) { shown += fError ? 1 : 0; };
    shown = 0;
  }
  void TearDown() override {
    ResetErrorState();
    ResetUtilState();
    gTextSeam = TextSeam{};
  }
  // True when body raised a fatal error (an assertion, or a configured id) inside a frame.
  static bool Raises(const std::function<void()> &body) { return !RunInErrorFrame("test", __LINE__, body); }
  static inline int shown = 0;
};

using Memory = UtilState;

TEST_F(Memory, AllocIsZeroedAndBadSizesFailQuietlyOrRaiseTheMemoryId) {
  for (long cb : {0L, 1L, 7L, 4096L}) {
    unsigned char *p = static_cast<unsigned char *>(LpvAllocCb(cb));
    ASSERT_NE(p, nullptr) << cb;
    // A request for 0 bytes still yields a block with one readable zero byte, hence the max with
    // 1.
    EXPECT_EQ(std::count(p, p + std::max(cb, 1L), 0), std::max(cb, 1L)) << cb;
    FreeLpv(p);
  }
  EXPECT_EQ(LpvAllocCb(-1), nullptr);
  EXPECT_EQ(LpvAllocCb(LONG_MIN), nullptr);
  EXPECT_EQ(LpvAllocCb(LONG_MAX), nullptr);
  EXPECT_EQ(LpvAllocCb((1L << 34) + 1), nullptr);  // beyond 16 GiB: refused before allocating
  EXPECT_FALSE(Raises([] { (void)LpvAllocCb(-1); }));  // no id configured: quiet

  // The first argument is the id raised when memory cannot be had. With it set, the same kind of
  // refused size that returned null above now unwinds to the error frame.
  InitUtil(0x6001, 0, 0, 0, 0);
  EXPECT_TRUE(Raises([] { (void)LpvAllocCb(-5); }));
  EXPECT_EQ(ErrorID(), 0x6001u);
  EXPECT_TRUE(Raises([] { (void)LpvAllocCb(LONG_MAX); }));
}

TEST_F(Memory, ReallocKeepsTheContentsAndTheOldBlockOnFailure) {
  char *p = static_cast<char *>(LpvAllocCb(4));
  std::memcpy(p, "abc", 4);
  // Growing may move the block, so p must take the result; the old address may no longer be used.
  p = static_cast<char *>(LpvReallocLpvCb(p, 100000));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  // The null result is compared and not stored in p. Assigning it would lose the only pointer to a
  // block that is still allocated.
  EXPECT_EQ(LpvReallocLpvCb(p, -1), nullptr);
  EXPECT_EQ(LpvReallocLpvCb(p, LONG_MAX), nullptr);
  EXPECT_STREQ(p, "abc");  // still ours, unchanged
  // Size 0 does not act as a free: it returns a block that the caller must still release.
  p = static_cast<char *>(LpvReallocLpvCb(p, 0));
  ASSERT_NE(p, nullptr);
  FreeLpv(p);
}

TEST_F(Memory, MissingPointersAndImpossibleCountsAreAssertions) {
  // Serves as source and target of the bad calls, so the zeros checked at the end show that each
  // call was rejected before its first write. The huge counts matter because four bytes per word
  // would overflow a long: LONG_MAX / 2 words is already about twice LONG_MAX in bytes.
  uint32_t words[4] = {};
  const std::vector<std::pair<const char *, std::function<void()>>> cases = {
      {"realloc none", [] { (void)LpvReallocLpvCb(nullptr, 8); }},
      {"free none", [] { FreeLpv(nullptr); }},
      {"change none", [] { ChangeLpvFlpv(nullptr, 3); }},
      {"copy to none", [&] { CopyLpvLpvCw(nullptr, words, 1); }},
      {"copy from none", [&] { CopyLpvLpvCw(words, nullptr, 1); }},
      {"copy -1 words", [&] { CopyLpvLpvCw(words, words + 2, -1); }},
      {"copy LONG_MAX words", [&] { CopyLpvLpvCw(words, words + 2, LONG_MAX); }},
      {"set none", [] { SetLpvWCw(nullptr, 1, 1); }},
      {"set -3 words", [&] { SetLpvWCw(words, 1, -3); }},
      {"set LONG_MAX / 2 words", [&] { SetLpvWCw(words, 1, LONG_MAX / 2); }},
      {"skip none", [] { (void)LpvSkipLpvBCb(static_cast<const void *>(nullptr), 0, 1); }},
      {"skip -1 bytes", [&] { (void)LpvSkipLpvBCb(static_cast<const void *>(words), 0, -1); }},
  };
  for (const auto &[name, body] : cases) {
    // Cleared for each case so that a line number left by the previous case cannot satisfy the
    // check below.
    lin = 0;
    EXPECT_TRUE(Raises(body)) << name;
    EXPECT_EQ(ErrorID(), 0u) << name;  // emdAssert is 0: an empty text
    EXPECT_NE(lin, 0) << name;         // the helper's line was recorded
    EXPECT_NE(std::strstr(szErrorFileGlobal, "lib/util/"), nullptr) << name;
  }
  // Each assertion shows exactly one error text, so the count equals the number of cases.
  EXPECT_EQ(shown, static_cast<int>(cases.size()));
  for (uint32_t w : words) EXPECT_EQ(w, 0u);  // nothing was written
}

TEST_F(Memory, WordCopySetAndSkip) {
  // Overlapping copy moves like memmove; zero words copy nothing.
  uint32_t a[6] = {1, 2, 3, 4, 5, 6};
  // Source and target overlap by three words. A plain forward loop would read words it had just
  // written and give 1, 1, 1, 1, 1, 6.
  CopyLpvLpvCw(a + 1, a, 4);
  EXPECT_EQ(std::vector<uint32_t>(a, a + 6), (std::vector<uint32_t>{1, 1, 2, 3, 4, 6}));
  CopyLpvLpvCw(a, a + 3, 0);
  EXPECT_EQ(a[0], 1u);

  // Setting words at an odd address touches exactly cw words.
  unsigned char bytes[15] = {};
  // Three words from offset 1 cover bytes 1 to 12, so bytes 0 and 13 are the neighbours that must
  // stay zero.
  SetLpvWCw(bytes + 1, 0xA1B2C3D4u, 3);
  uint32_t w;
  for (int k = 0; k < 3; ++k) {
    // Copied out with memcpy because a uint32_t read at an odd address would be misaligned.
    std::memcpy(&w, bytes + 1 + 4 * k, 4);
    EXPECT_EQ(w, 0xA1B2C3D4u);
  }
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[13], 0);
  SetLpvWCw(bytes, 7, 0);
  EXPECT_EQ(bytes[0], 0);

  // The helper passes over bytes equal to b and returns the first one that differs within cb
  // bytes, or null. For "   x" that is offset 3.
  struct Skip {
    const char *text;
    int b;
    long cb;
    long expected;  // -1: none
  };
  // A b of -1 behaves as 0xff, since just its low byte takes part in the comparison. With cb 0 no
  // byte is examined and the answer is none.
  for (const Skip &c : std::vector<Skip>{{"   x", ' ', 4, 3},
                                         {"    ", ' ', 4, -1},
                                         {"abc", 'b', 3, 0},
                                         {"\xff\xff\x01", 0xff, 3, 2},  // bytes compare unsigned
                                         {"\xff\xff\x01", -1, 3, 2},
                                         {"abc", 'a', 0, -1}}) {
    const void *r = LpvSkipLpvBCb(static_cast<const void *>(c.text), c.b, c.cb);
    EXPECT_EQ(r ? static_cast<const char *>(r) - c.text : -1, c.expected) << c.text;
  }
}

// Bytes the heap holds for the program: the sanitizer's allocator when there is one, else the C
// library's count of blocks in use (ordinary and mapped).
size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  // A block as large as the 1 MiB used below may be served by mmap, which hblkhd counts and
  // uordblks does not, so both are summed.
  return m.uordblks + m.hblkhd;
#endif
}

TEST_F(Memory, ChangeReleasesOnlyForThree) {
  constexpr long kBlock = 1 << 20;
  const size_t before = HeapBytesInUse();
  void *p = LpvAllocCb(kBlock);
  ASSERT_NE(p, nullptr);
  const size_t held = HeapBytesInUse();
  // Shows first that the measure notices the block; otherwise the comparisons that follow would
  // prove nothing.
  ASSERT_GE(held, before + kBlock);
  for (int f : {0, 1, 2, 4, -3}) {
    ChangeLpvFlpv(p, f);
    EXPECT_GE(HeapBytesInUse(), held) << f;  // the block stays ours
  }
  // Touches the last byte after all the other flags, so an address sanitizer build would stop here
  // if one of them had released the block.
  static_cast<char *>(p)[kBlock - 1] = 'z';
  ChangeLpvFlpv(p, 3);
  // The block size is added on the left rather than subtracted on the right, which keeps the
  // unsigned arithmetic from wrapping.
  EXPECT_LE(HeapBytesInUse() + kBlock, held);  // released
}

TEST_F(Memory, WmallocStoresTheLengthBeforeTheBlock) {
  for (long len : {0L, 1L, 5L, 1000L}) {
    unsigned char *p = static_cast<unsigned char *>(wmalloc(len));
    ASSERT_NE(p, nullptr) << len;
    int32_t word;
    // The length is a 32-bit integer in the four bytes just before the returned address, so p is
    // not the start of the underlying allocation and has to go back through wfree.
    std::memcpy(&word, p - 4, 4);
    EXPECT_EQ(word, len);
    EXPECT_EQ(std::count(p, p + len, 0), len);
    wfree(p);
  }
  // INT32_MAX - 3 is the smallest large length refused here: with the four length bytes it makes
  // 2^31, one more than an int32_t can hold.
  for (long len : {-1L, static_cast<long>(INT32_MAX) - 3, static_cast<long>(INT32_MAX), LONG_MAX})
    EXPECT_EQ(wmalloc(len), nullptr) << len;
  // A null pointer is accepted here, whereas FreeLpv treats it as an assertion.
  wfree(nullptr);
}

using Strings = UtilState;

TEST_F(Strings, FindCopiesOneWordUpToSpaceStopCharacterOrEnd) {
  struct Case {
    const char *from;
    long cb;
    int ch;
    const char *word;
    long reached;  // offset of the position returned
  };
  // Leading white space is skipped but counts towards the returned offset: "  alpha beta" has two
  // spaces and five letters, so the position is 7. The reader stops on the delimiter without
  // consuming it, so "=value" gives an empty word at offset 0, and a caller must step over the
  // stop character itself.
  for (const Case &c : std::vector<Case>{{"  alpha beta", 32, 0, "alpha", 7},
                                         {"\t\nkey=value", 32, '=', "key", 5},
                                         {"=value", 32, '=', "", 0},
                                         {"abcdef", 4, 0, "abc", 3},  // at most cb - 1 characters
                                         {"abcdef", 2, 0, "a", 1},
                                         {"   ", 8, 0, "", 3},
                                         {"", 8, 'x', "", 0},
                                         {"tail", 5, 0, "tail", 4}}) {
    char to[32];
    // Filling with a visible character means a missing terminator cannot be hidden by zeros
    // already in the buffer.
    std::memset(to, '#', sizeof to);
    const char *r = PchFindSzSzCbCh(c.from, to, c.cb, c.ch);
    EXPECT_STREQ(to, c.word) << c.from;
    EXPECT_EQ(r - c.from, c.reached) << c.from;
  }
  char to[4];
  // A size of 1 has room for the terminator but for no character, so it is rejected together with
  // 0 and negative sizes.
  for (long cb : {1L, 0L, -5L}) EXPECT_TRUE(Raises([&] { (void)PchFindSzSzCbCh("abc", to, cb, 0); })) << cb;
  EXPECT_TRUE(Raises([&] { (void)PchFindSzSzCbCh(static_cast<const char *>(nullptr), to, 4, 0); }));
  EXPECT_TRUE(Raises([] { (void)PchFindSzSzCbCh("abc", nullptr, 4, 0); }));
}

TEST_F(Strings, FindCharacter) {
  const char *s = "a,b;c";
  EXPECT_EQ(LpchFindLszCh(s, ','), s + 1);
  EXPECT_EQ(LpchFindLszCh(s, 'c'), s + 4);
  EXPECT_EQ(LpchFindLszCh(s, 'x'), nullptr);
  // Unlike strchr, a search for the zero character does not return the terminator.
  EXPECT_EQ(LpchFindLszCh(s, 0), nullptr);
  EXPECT_EQ(LpchFindLszCh("", 'a'), nullptr);
  EXPECT_TRUE(Raises([] { (void)LpchFindLszCh(static_cast<const char *>(nullptr), 'a'); }));
}

// Splits text with the token reader until it returns none; "|" joins the tokens.
std::string Tokens(const char *text, const char *seps, char *(*parse)(char **, const char *)) {
  // The reader takes a pointer to writable text and advances it, so it works on a private copy and
  // not on the literal.
  std::string buffer(text);
  char *p = buffer.data();
  std::string out;
  // The limit turns a reader that stops advancing into a failed comparison instead of an endless
  // loop.
  for (int guard = 0; guard < 100; ++guard) {
    char *t = parse(&p, seps);
    if (!t) return out;
    out += std::string(t) + "|";
  }
  return "runaway";
}

TEST_F(Strings, TokenReaderAgreesWithABruteForceSplit) {
  struct Case {
    const char *text, *seps, *tokens;
  };
  // Separators before a token are skipped, but only one after it is consumed. For "trail  " the
  // first call leaves one space; the second skips it, reaches the end and returns an empty token.
  // A text that is empty from the start gives no token at all.
  for (const Case &c : std::vector<Case>{{"a b  c", " ", "a|b|c|"},
                                         {"  lead", " ", "lead|"},
                                         {"trail  ", " ", "trail||"},  // only separators left: an empty token
                                         {"x,y;;z", ",;", "x|y|z|"},
                                         {"   ", " ", "|"},
                                         {"", " ", ""},
                                         {"word", "", "word|"}}) {
    EXPECT_EQ(Tokens(c.text, c.seps, PchParsePpchSz), c.tokens) << c.text;
    EXPECT_EQ(Tokens(c.text, c.seps, LpchParseLplpchLsz), c.tokens) << c.text;
  }
  char buffer[] = "one two";
  char *p = buffer;
  EXPECT_STREQ(PchParsePpchSz(&p, " "), "one");
  EXPECT_EQ(p, buffer + 4);  // after the separator
  EXPECT_STREQ(PchParsePpchSz(&p, " "), "two");
  // Null in the caller's pointer marks exhausted text, and later calls return null instead of
  // raising.
  EXPECT_EQ(p, nullptr);  // the end of the text
  EXPECT_EQ(PchParsePpchSz(&p, " "), nullptr);
  EXPECT_TRUE(Raises([] { (void)PchParsePpchSz(nullptr, " "); }));
  // p is null by now, so this also shows that missing separators are an assertion even when no
  // text is left.
  EXPECT_TRUE(Raises([&] { (void)PchParsePpchSz(&p, nullptr); }));
}

using SortTest = UtilState;

// Sort hands its callbacks the untyped array and zero-based indices; the second argument is the
// caller's own pointer, unused here.
int LessInt(void *a, void *, long i, long j) { return static_cast<int *>(a)[i] < static_cast<int *>(a)[j]; }
// Exchanges two elements and, when the caller's pointer is given, counts the call through it.
void SwapInt(void *a, void *u, long i, long j) {
  std::swap(static_cast<int *>(a)[i], static_cast<int *>(a)[j]);
  if (u) ++*static_cast<long *>(u);
}

TEST_F(SortTest, OrdersAscendingLikeStdSort) {
  std::mt19937 rng(7);
  for (int n : {0, 1, 2, 3, 5, 16, 17, 100, 1000}) {
    for (int range : {3, 1000000}) {
      std::vector<int> v(static_cast<size_t>(n) + 1);  // never empty: a missing array is an assertion
      // A range of 3 yields values from -1 to 1 and so many duplicates, while a range of 1000000
      // yields mostly distinct ones.
      for (int &x : v) x = static_cast<int>(rng() % static_cast<unsigned>(range)) - range / 2;
      std::vector<int> expected = v;
      // The extra last element is left out of the reference sort. Comparing whole vectors
      // therefore also shows that Sort leaves the element at index n alone.
      std::sort(expected.begin(), expected.begin() + n);
      long swaps = 0;
      Sort(v.data(), &swaps, n, LessInt, SwapInt);
      EXPECT_EQ(v, expected) << n << " " << range;
    }
  }
  int one[1] = {5};
  long swaps = 0;
  Sort(one, &swaps, 1, LessInt, SwapInt);
  Sort(one, &swaps, 0, LessInt, SwapInt);
  // Lengths 1 and 0 need no exchange, so the swap callback must not have been called.
  EXPECT_EQ(swaps, 0);
  EXPECT_TRUE(Raises([&] { Sort(one, nullptr, -1, LessInt, SwapInt); }));
  EXPECT_TRUE(Raises([&] { Sort(one, nullptr, 1, nullptr, SwapInt); }));
  EXPECT_TRUE(Raises([&] { Sort(one, nullptr, 1, LessInt, nullptr); }));
  // The array pointer is checked even when the length is 0.
  EXPECT_TRUE(Raises([&] { Sort(nullptr, nullptr, 0, LessInt, SwapInt); }));
}

// Elements carrying a key and their original index, sorted by key alone.
struct Keyed {
  int key, id;
};
int LessKey(void *a, void *, long i, long j) { return static_cast<Keyed *>(a)[i].key < static_cast<Keyed *>(a)[j].key; }
void SwapKeyed(void *a, void *, long i, long j) { std::swap(static_cast<Keyed *>(a)[i], static_cast<Keyed *>(a)[j]); }

// The heap sort written out step by step as the library's documentation gives it, on 1-based
// heap positions: the order it leaves equal keys in is the one Sort must leave them in.
std::vector<int> HeapSortIds(std::vector<Keyed> v) {
  auto el = [&](long position) -> Keyed & { return v[static_cast<size_t>(position - 1)]; };
  // Moves the element at p down until neither child should stand above it, looking at positions up
  // to n and no further.
  auto sift = [&](long p, long n) {
    while (p <= n / 2) {
      long c = 2 * p;
      // The test c < n guards against a missing right child. The strict comparison keeps the left
      // child when both keys are equal.
      if (c < n && el(c).key < el(c + 1).key) c = c + 1;
      // Stops only for a strictly smaller child, so a parent and child with equal keys still
      // change places. Using <= here would sort just as well but leave equal keys in another
      // order.
      if (el(c).key < el(p).key) break;
      std::swap(el(c), el(p));
      p = c;
    }
  };
  const long n = static_cast<long>(v.size());
  // Positions above n / 2 have no children, so building the heap starts at the last parent.
  for (long p = n / 2; p >= 1; --p) sift(p, n);
  // The largest key moves behind the shrinking heap, and the element that replaced it at the top
  // is sifted down again.
  for (long last = n; last >= 2; --last) {
    std::swap(el(1), el(last));
    sift(1, last - 1);
  }
  std::vector<int> ids;
  for (const Keyed &k : v) ids.push_back(k.id);
  return ids;
}

TEST_F(SortTest, EqualKeysEndWhereTheHeapSortLeavesThem) {
  auto sorted = [](std::vector<Keyed> v) {
    Sort(v.data(), nullptr, static_cast<long>(v.size()), LessKey, SwapKeyed);
    std::vector<int> ids;
    for (const Keyed &k : v) ids.push_back(k.id);
    return ids;
  };
  // Building the heap turns ids 0, 1, 2, 3 into 3, 1, 2, 0. The three extractions then leave 1, 0,
  // 2, 3, next 0, 2, 1, 3, and finally 2, 0, 1, 3. The sort is not stable in general, so callers
  // cannot rely on equal keys keeping their input order.
  EXPECT_EQ(sorted({{1, 0}, {1, 1}, {0, 2}, {1, 3}}), (std::vector<int>{2, 0, 1, 3}));
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    // Up to 40 elements share at most 5 different keys, so ties are frequent.
    const int n = 1 + static_cast<int>(rng() % 40), range = 1 + static_cast<int>(rng() % 5);
    std::vector<Keyed> v;
    for (int i = 0; i < n; ++i) v.push_back({static_cast<int>(rng() % static_cast<unsigned>(range)), i});
    EXPECT_EQ(sorted(v), HeapSortIds(v)) << "n " << n << " range " << range;
  }
}

using Files = UtilState;

std::string TempDir() { return testing_support::ScratchPath("util"); }

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Files, CopyTextFileCopiesWithoutAShell) {
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  std::string big(200000, 'x');
  // The step 97 is odd, so its 2062 positions run through all 256 byte values. A copy that stopped
  // at a zero byte or altered line ends would differ.
  for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>(i % 256);
  const std::string src = dir + "/a b;'q\"*";  // a name a shell would split and expand
  ASSERT_TRUE(std::ofstream(src).good());
  std::ofstream(src, std::ios::binary) << big;
  const std::string dest = dir + "/copy $(x)";
  // The old content is longer than the new 200000 bytes, so a copy that did not truncate the
  // target would leave a tail.
  std::ofstream(dest) << "old and longer content that must go away entirely" << std::string(300000, 'o');

  EXPECT_EQ(CopyTextFile(src.c_str(), dest.c_str()), 1);
  EXPECT_TRUE(ReadAll(dest) == big);

  // The same file under its own name or a link is refused and left whole.
  const std::string link = dir + "/link";
  // The link has a different name but leads to the same file, so comparing paths is not enough.
  // Truncating the target before noticing this would destroy the source.
  ASSERT_EQ(symlink(src.c_str(), link.c_str()), 0);
  EXPECT_EQ(CopyTextFile(src.c_str(), src.c_str()), 0);
  EXPECT_EQ(CopyTextFile(src.c_str(), link.c_str()), 0);
  EXPECT_TRUE(ReadAll(src) == big);

  const std::string empty = dir + "/empty";
  std::ofstream(empty).flush();
  EXPECT_EQ(CopyTextFile(empty.c_str(), dest.c_str()), 1);
  EXPECT_EQ(ReadAll(dest), "");

  EXPECT_EQ(CopyTextFile((dir + "/missing").c_str(), dest.c_str()), 0);
  EXPECT_EQ(CopyTextFile(dir.c_str(), dest.c_str()), 0);  // a directory is not a file
  EXPECT_EQ(CopyTextFile(src.c_str(), (dir + "/no/such/dir/x").c_str()), 0);
  EXPECT_EQ(CopyTextFile(src.c_str(), dir.c_str()), 0);
  EXPECT_TRUE(Raises([&] { (void)CopyTextFile(nullptr, dest.c_str()); }));
  EXPECT_TRUE(Raises([&] { (void)CopyTextFile(src.c_str(), nullptr); }));

  // rmdir removes only an empty directory, so the files and the link go first.
  for (const std::string &f : {src, dest, link, empty}) unlink(f.c_str());
  rmdir(dir.c_str());
}

TEST_F(Files, FailuresRaiseOnlyConfiguredIds) {
  const std::string missing = "/nonexistent_orlo_dir/file";
  // One read-only descriptor serves both failures: a read from /dev/null meets the end of file at
  // once and falls short of 8 bytes, and a write is refused by the open mode.
  const int nfd = open("/dev/null", O_RDONLY);
  char buffer[8];
  // Quiet by default.
  EXPECT_EQ(NfdOpenSz(missing.c_str(), O_RDONLY), -1);
  EXPECT_EQ(NfdCreateSz(missing.c_str()), -1);
  EXPECT_EQ(PfilOpenSz(missing.c_str(), "r"), nullptr);
  EXPECT_FALSE(ReadNfdLpvCbSz(nfd, buffer, 8, "null"));
  EXPECT_FALSE(WriteNfdLpvCbSz(nfd, buffer, 8, "null"));  // opened for reading only
  EXPECT_EQ(shown, 0);

  // The ids stand in the order memory, open, create, write, read. Memory stays 0 and thus quiet;
  // both ways of opening a file share 0x10.
  InitUtil(0, 0x10, 0x11, 0x12, 0x13);
  const std::vector<std::pair<EMD, std::function<void()>>> cases = {
      {0x10, [&] { (void)NfdOpenSz(missing.c_str(), O_RDONLY); }},
      {0x10, [&] { (void)PfilOpenSz(missing.c_str(), "r"); }},
      {0x11, [&] { (void)NfdCreateSz(missing.c_str()); }},
      {0x12, [&] { (void)WriteNfdLpvCbSz(nfd, buffer, 8, "null"); }},
      {0x13, [&] { (void)ReadNfdLpvCbSz(nfd, buffer, 8, "null"); }},
  };
  for (const auto &[id, body] : cases) {
    EXPECT_TRUE(Raises(body)) << id;
    EXPECT_EQ(ErrorID(), id);
  }
  close(nfd);
}

// Missing pointers, a descriptor of -1 and a count of 0 are assertions: inside an error frame they
// unwind to it, and with no frame the process ends.
TEST_F(Files, MissingArgumentsAreAssertions) {
  // Opened for both directions, so that in each descriptor case the one bad argument is the sole
  // cause of the failure.
  const int nfd = open("/dev/null", O_RDWR);
  ASSERT_GE(nfd, 0);
  char buffer[8] = {};
  const std::vector<std::pair<const char *, std::function<void()>>> cases = {
      {"write to -1", [&] { (void)WriteNfdLpvCbSz(-1, buffer, 8, "null"); }},
      {"write no block", [&] { (void)WriteNfdLpvCbSz(nfd, nullptr, 8, "null"); }},
      {"write no name", [&] { (void)WriteNfdLpvCbSz(nfd, buffer, 8, nullptr); }},
      {"write 0 bytes", [&] { (void)WriteNfdLpvCbSz(nfd, buffer, 0, "null"); }},
      {"read from -1", [&] { (void)ReadNfdLpvCbSz(-1, buffer, 8, "null"); }},
      {"read no block", [&] { (void)ReadNfdLpvCbSz(nfd, nullptr, 8, "null"); }},
      {"read no name", [&] { (void)ReadNfdLpvCbSz(nfd, buffer, 8, nullptr); }},
      {"read 0 bytes", [&] { (void)ReadNfdLpvCbSz(nfd, buffer, 0, "null"); }},
      {"open no name", [&] { (void)PfilOpenSz(nullptr, "r"); }},
      {"open no mode", [&] { (void)PfilOpenSz("/dev/null", nullptr); }},
      {"sort no array", [&] { Sort(nullptr, nullptr, 3, LessInt, SwapInt); }},
  };
  for (const auto &[name, body] : cases) {
    EXPECT_TRUE(Raises(body)) << name;
    EXPECT_EQ(ErrorID(), emdAssert) << name;
    ResetErrorState();
    // The body runs in a child process, so its exit does not end the test program. The reset just
    // before clears the error recorded by the framed run.
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(kNoFrameExitStatus), "") << name;
  }
  // The same calls with everything in place work.
  EXPECT_TRUE(WriteNfdLpvCbSz(nfd, buffer, 8, "null"));
  // /dev/zero supplies the full 8 bytes; /dev/null would give none and count as a failed read.
  const int zero = open("/dev/zero", O_RDONLY);
  EXPECT_TRUE(ReadNfdLpvCbSz(zero, buffer, 8, "zero"));
  close(zero);
  close(nfd);
}

// Masses of the most abundant isotope from a later atomic mass evaluation (AME2016/AME2020, as
// the present NIST table quotes them), not from the 1995 values the table holds: they agree to
// 2e-5 u, while for an element of several isotopes the average atomic weight differs by 1e-3 u
// or more.
TEST(IsotopeMasses, PublishedValuesCappingCopiesAndNoZero) {
  struct Case {
    int z;
    int massNumber;
    double mass;
  };
  for (const Case &c : std::vector<Case>{{1, 1, 1.007825032},
                                         {6, 12, 12.0},
                                         {7, 14, 14.003074004},
                                         {8, 16, 15.994914620},
                                         {9, 19, 18.998403163},
                                         {17, 35, 34.968852682},
                                         {26, 56, 55.934936326},
                                         {35, 79, 78.9183376},
                                         {53, 127, 126.904472},
                                         {92, 238, 238.0507884}}) {
    EXPECT_NEAR(com_istope[static_cast<size_t>(c.z) - 1], c.mass, 2e-5) << c.z;
    EXPECT_NEAR(IsotopeMassOfSlot(c.z), c.mass, 2e-5) << c.z;
    // Slots 106 to 210 repeat elements 1 to 105, so carbon is found at slot 6 and again at 111.
    EXPECT_NEAR(IsotopeMassOfSlot(c.z + 105), c.mass, 2e-5) << c.z;  // the capping variant
    EXPECT_EQ(std::lround(com_istope[static_cast<size_t>(c.z) - 1]), c.massNumber) << c.z;
  }
  // A mass number lies between Z and 3Z (hydrogen 1, the heaviest nuclides about 2.6 Z), and
  // every slot weighs at least 1 u: no entry stands at 0 or at the 0.01 floor.
  for (int slot = 1; slot <= kMassSlots; ++slot) {
    // Maps a slot of the second half back to its atomic number, for example 106 to 1, so both
    // halves meet the same bounds.
    const int z = slot > 105 ? slot - 105 : slot;
    const double m = IsotopeMassOfSlot(slot);
    EXPECT_GE(m, z) << slot;
    EXPECT_LE(m, 3.0 * z) << slot;
    EXPECT_EQ(m, com_istope[static_cast<size_t>(slot) - 1]);
  }
  // Slots outside 1 to 210 give the floor value 0.01 instead of reading beyond the table.
  for (int bad : {0, -1, 211, INT_MAX}) EXPECT_EQ(IsotopeMassOfSlot(bad), 0.01) << bad;
}

}  // namespace
