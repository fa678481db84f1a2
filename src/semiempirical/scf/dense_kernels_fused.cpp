#include "semiempirical/scf/dense_kernels.hpp"

VECTORISE_HOT_LOOPS

#include "semiempirical/scf/dense_kernels_impl.hpp"

// The products and rotations of the SCF's cycles, which may fuse multiply and add: built with
// the CMake option ORLO_FUSED_KERNELS this file is compiled with -ffp-contract=fast, and its
// AVX2 and AVX-512 builds ask for FMA (they run only on processors that have it); the baseline
// build has no FMA to fuse with. Without the option they give the plain loops' bits.

namespace {

void ProductBaseline(int m, int n, int k, const StridedMatrix &A, const StridedMatrix &B, double *C, int ldc,
                     Part part, bool overwrite) {
  Product<V2, 2, 4>(m, n, k, A, B, C, ldc, part, overwrite);
}
ORLO_TARGET("avx2,fma")
void ProductAvx2(int m, int n, int k, const StridedMatrix &A, const StridedMatrix &B, double *C, int ldc, Part part,
                 bool overwrite) {
  Product<V4, 2, 6>(m, n, k, A, B, C, ldc, part, overwrite);
}
ORLO_TARGET("avx512f,fma")
void ProductAvx512(int m, int n, int k, const StridedMatrix &A, const StridedMatrix &B, double *C, int ldc, Part part,
                   bool overwrite) {
  Product<V8, 2, 12>(m, n, k, A, B, C, ldc, part, overwrite);
}

void RotationsBaseline(double *C, int n, size_t ldc, const double *list, size_t count) {
  Rotations<32>(C, n, ldc, list, count);
}
ORLO_TARGET("avx2,fma") void RotationsAvx2(double *C, int n, size_t ldc, const double *list, size_t count) {
  Rotations<32>(C, n, ldc, list, count);
}
ORLO_TARGET("avx512f,fma") void RotationsAvx512(double *C, int n, size_t ldc, const double *list, size_t count) {
  Rotations<32>(C, n, ldc, list, count);
}

}  // namespace

void MultiplyAdd(int m, int n, int k, StridedMatrix A, StridedMatrix B, double *C, int ldc, Part part,
                 bool overwrite) {
  CallForUnit(ProductAvx512, ProductAvx2, ProductBaseline, m, n, k, A, B, C, ldc, part, overwrite);
}

void ApplyRotations(double *C, int n, size_t ldc, const double *rotations, size_t count) {
  CallForUnit(RotationsAvx512, RotationsAvx2, RotationsBaseline, C, n, ldc, rotations, count);
}
