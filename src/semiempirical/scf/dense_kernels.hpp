// Cache-blocked dense products for the SCF's O(T^3) steps, and the per-job scratch they use.
// Matrices are column-major; in MultiplyAdd the sums over the inner index run in increasing
// order, so each element is summed in the same order as by the plain triple loop.
//
// The kernels are written so that the compiler can run neighbouring rows in SIMD lanes; the
// files of the SCF's hot loops ask for that with VECTORISE_HOT_LOOPS. Lanes hold different
// elements, so results do not change.
#pragma once
#include <cstddef>

// Lets GCC vectorise loops whose vector form needs a scalar remainder (its -O2 cost model
// does not); no floating-point reassociation is allowed, so every result stays the same.
#if defined(__GNUC__) && !defined(__clang__)
#define VECTORISE_HOT_LOOPS _Pragma("GCC optimize(\"tree-vectorize\", \"vect-cost-model=dynamic\")")
#else
#define VECTORISE_HOT_LOOPS
#endif

// C += A B for C m x n (leading dimension ldc) and A m x k (lda), where B(p, j) lies at
// b[p * bRow + j * bCol] (a column-major B: bRow 1, bCol its leading dimension; the transpose
// of a column-major matrix: bRow its leading dimension, bCol 1). With upperOnly, only the rows
// i <= j of each column j are formed.
void MultiplyAdd(int m, int n, int k, const double *A, int lda, const double *b, int bRow, int bCol, double *C, int ldc,
                 bool upperOnly = false);

// The dot product of a and b over n elements, summed in four interleaved partial sums (the
// order differs from a plain loop in the last bits).
double Dot(const double *a, const double *b, int n);

// Scratch of at least n doubles that lives for the job (grown, never shrunk). Two slots, for
// steps that need two buffers at once.
double *ScfScratch(int slot, size_t n);
void ReleaseScfScratch();
