// Small numeric helpers shared by every computation.
#pragma once

// x to the integer power n by repeated squaring; 0 whenever x is 0 (also for n <= 0).
double powi(double x, int n);
// Nearest integer, halves away from zero.
int nRound(double x);
// Stores value where dest points: the single-node form of broadcasting a value.
void bcasteig(double value, double *dest);
