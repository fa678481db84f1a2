// Cache-blocked dense products for the SCF's O(T^3) steps, and the per-job scratch they use.
// Matrices are column-major; in the products the sums over the inner index run in increasing
// order, starting from the value C held (or from 0), so each element is summed in the same
// order as by the plain triple loop, whatever the blocking and the instruction set.
//
// The kernels are written so that the compiler can run neighbouring rows in SIMD lanes; the
// files of the SCF's hot loops ask for that with VECTORISE_HOT_LOOPS. Lanes hold different
// elements. The products pick the widest vector unit the processor has at run time. Built with
// the CMake option ORLO_FUSED_KERNELS, MultiplyAdd and the rotations fuse multiply and add where
// the unit has it (AVX2 and AVX-512 builds, on processors with FMA), so their results differ
// between units in the last bits; MultiplyAddUnfused and the matrix-vector product give the
// plain loops' bits on every unit in every build.
#pragma once
#include <cstddef>
#include <utility>

// Lets GCC vectorise loops whose vector form needs a scalar remainder (its -O2 cost model
// does not); no floating-point reassociation is allowed, so every result stays the same.
#if defined(__GNUC__) && !defined(__clang__)
#define VECTORISE_HOT_LOOPS _Pragma("GCC optimize(\"tree-vectorize\", \"vect-cost-model=dynamic\")")
#else
#define VECTORISE_HOT_LOOPS
#endif

// Kernels come in three builds of the same source: for AVX-512 with FMA, for AVX2 with FMA and
// for the baseline instruction set; ORLO_TARGET marks the first two (elsewhere than x86-64 all
// three are the baseline).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define ORLO_TARGET(unit) __attribute__((target(unit)))
#else
#define ORLO_TARGET(unit)
#endif

// The templates that the three builds share are inlined into each of them.
#if defined(__GNUC__) || defined(__clang__)
#define ORLO_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define ORLO_ALWAYS_INLINE inline
#endif

enum class VectorUnit { Baseline, Avx2, Avx512 };
// The vector unit the kernels use: the widest of this processor that they are built for.
VectorUnit ActiveVectorUnit();
// Makes the kernels use the given unit, or the widest the processor has when that is narrower;
// returns the unit used before. For tests that compare the builds.
VectorUnit UseVectorUnit(VectorUnit unit);

// Calls the build of a kernel for the active vector unit.
template <class Fn, class... Args>
inline void CallForUnit(Fn avx512, Fn avx2, Fn baseline, Args &&...args) {
  switch (ActiveVectorUnit()) {
    case VectorUnit::Avx512: avx512(std::forward<Args>(args)...); break;
    case VectorUnit::Avx2: avx2(std::forward<Args>(args)...); break;
    default: baseline(std::forward<Args>(args)...); break;
  }
}

// A matrix operand read through strides: element (r, c) at p[r * row + c * col]. A column-major
// matrix with leading dimension ld is {p, 1, ld}; its transpose is {p, ld, 1}.
struct StridedMatrix {
  const double *p;
  ptrdiff_t row, col;
};

// Which elements (i, j) of a product are formed: all, i <= j, or i >= j.
enum class Part { All, Upper, Lower };

// C += A B (or C = A B with overwrite) for C m x n (column-major, leading dimension ldc),
// A m x k and B k x n. Elements outside `part` are left untouched.
void MultiplyAdd(int m, int n, int k, StridedMatrix A, StridedMatrix B, double *C, int ldc, Part part = Part::All,
                 bool overwrite = false);
// The same without fused multiply-add on any unit: each element is the plain loop's sum to the
// bit. For the eigensolver, whose eigenvectors of well separated eigenvalues are orthogonal only
// as far as its inverse iteration converges, so that they do not move with the unit.
void MultiplyAddUnfused(int m, int n, int k, StridedMatrix A, StridedMatrix B, double *C, int ldc,
                        Part part = Part::All, bool overwrite = false);

// y := A x for the symmetric n x n matrix A of which the lower triangle (i >= j, column-major,
// leading dimension lda) is read. Each column is read once; the sums over a column run in
// eight interleaved partial sums, unfused.
void SymmetricLowerTimesVector(int n, const double *A, ptrdiff_t lda, const double *x, double *y);

// M(j, i) := M(i, j) for i < j: the lower triangle of the n x n matrix M (leading dimension n)
// from its upper triangle, in cache-sized tiles.
void MirrorUpper(double *M, int n);

// X := X - X^T for the n x n matrix X (leading dimension n), in place, in cache-sized tiles.
void SubtractTranspose(double *X, int n);

// Applies the plane rotations of a list, in its order, to the n-row matrix C (leading
// dimension ldc): rotation r is four doubles m, k, a, b and sets columns m and k to
// a C(:, m) + b C(:, k) and a C(:, k) - b C(:, m). Rows are rotated independently, so a band of
// rows at a time goes through the whole list while it stays in the cache.
void ApplyRotations(double *C, int n, size_t ldc, const double *rotations, size_t count);

// The dot product of a and b over n elements, summed in four interleaved partial sums (the
// order differs from a plain loop in the last bits).
double Dot(const double *a, const double *b, int n);

// Scratch of at least n doubles that lives for the job (grown, never shrunk; its contents are
// not initialised). Slots 0 and 1 for
// the SCF steps that need two buffers at once, slot 2 for the eigensolver.
double *ScfScratch(int slot, size_t n);
void ReleaseScfScratch();
