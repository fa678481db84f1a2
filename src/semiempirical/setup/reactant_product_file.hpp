// The reactant and product molecule file "rp.mlf" (the same molecule twice, as reactant and as
// product), the superposition of two geometries, and the matchers of "key = value" lines. No back
// end calls them: a synchronous transit receives its geometries from the front end.
#pragma once
#include <vector>

// Reads "rp.mlf" of the working directory and returns, for each quantum atom of the task with a
// positive atomic number in task order, its x, y, z from the reactant copy and from the product
// copy (Angstrom). 1 on success; 0 after a message (through the error sink) that says why not.
int Mlf(std::vector<double> &reactant, std::vector<double> &product);
// Superposes the product on the reactant (n atoms, x, y, z each; both moved to their centroids,
// the product rotated). 0 when the two coincide (with a message), else 1.
int CoincideReactProdct(double *reactant, double *product, int n);

// Atomic number of an element symbol (any case; "Lp" is 0), or -1 with a warning naming the line.
int AtnFromSz(const char *symbol, int line);
// Bond type of a bond word: always 1.
int BTypeFromSz();

// The value of `key = value` when line (after leading white space) begins with key; else none.
char *Match(char *line, const char *key);
// Matchers: when the key matches, set *value from the value, empty the line and (debug) report.
void MatchName(char *line, int *value, const char *key);  // 1, c, cndo, pelmo1 -> 1; 2, i, indo, pelmo2 -> 2
void MatchBool(char *line, int *value, const char *key);  // 1 yes y true t -> 1; 0 no n false f -> 0
void MatchInt(char *line, int *value, const char *key);
void MatchReal(char *line, double *value, const char *key, double scale);
