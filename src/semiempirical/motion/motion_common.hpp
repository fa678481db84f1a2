// What the optimisers and the dynamics drivers share: moving the task atoms, one SCF at the
// working geometry, the report period and the periodic report of an optimisation.
#pragma once
#include <cstdint>

// Adds scale x vector to the working coordinates of this node's task atoms, skipping capping
// atoms. packed = 0: one triple per task position; otherwise one triple per moved atom.
int NewPosition(const double *vector, double scale, int packed);
// One complete SCF (with gradient and results) at the working coordinates.
void RunScf();
// After energy-only SCFs: one full SCF at the working coordinates when the last left the
// correction out of its gradient, so that a report sends the gradient of the energy it reports.
void CompleteGradient();
// A search stopped by its cycle limit runs no final calculation, which alone forms the dipole
// moment: this forms it from the density of the last calculation, at the geometry the search
// ends on (a followed CI root's is formed with every calculation, from the root's density).
void FormLastDipole();
// Whether step i is a report step of the period; a period of 0 or less reports nothing here,
// so only the final report of the run is sent.
bool ReportDue(long i, int32_t period);
// Periodic report at the end of optimisation cycle i: nCycle := i and, when due, the
// intermediate results (interactive mode only) with nPoints := points.
void OptimiserCycleReport(int i, int points);
// 1 for the methods that work in bohr and hartree (CNDO, INDO, ZINDO/1, ZINDO/S).
bool GammaFamily();
// The sends of a dynamics or Monte Carlo report: answers, coordinates, charges, gradients.
void SendDynamicsReport();
