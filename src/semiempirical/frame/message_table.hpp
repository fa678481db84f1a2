// The message tables of the semi-empirical back ends: every text a back end shows is a printf
// format held here under a 32-bit message id. Each edition has its own table (427 rows in the
// PELMO edition, 426 in the NDO edition); they differ only in the start banners.
#pragma once
#include <cstdint>
#include <span>

struct MessageRow {
  int32_t id;
  const char *text;
};

inline constexpr unsigned kPelmoTableRows = 427;
inline constexpr unsigned kNdoTableRows = 426;
inline constexpr unsigned kEhtTableRows = 115;

std::span<const MessageRow> PelmoMessageTable();
std::span<const MessageRow> NdoMessageTable();
// The extended-Hueckel back end's own table (eht_message_table.cpp).
std::span<const MessageRow> EhtMessageTable();
// Its texts of our own for ids its table lacks (the septet refusal).
std::span<const MessageRow> EhtSupplementTable();
// The molecular-mechanics back end's own table (mechanics_message_table.cpp).
std::span<const MessageRow> MechanicsMessageTable();
// Its texts of our own for refusals and for the tasks this build lacks.
std::span<const MessageRow> MechanicsSupplementTable();
// The table of the edition that runs (gEdition).
std::span<const MessageRow> Table();

// Texts of our own for ids that the computation passes but the edition's table has no row for
// (a status line of the conjugate-directions optimiser, its fatal error, the applied-field log
// line, the warning of an SCF that did not converge and, in the NDO edition, the banner of
// method 6). They are kept apart so that the
// table keeps its rows and FindTableIndex its answers; LoadString falls back to them.
std::span<const MessageRow> SupplementTable();

// Module handle of the text module: zero, passed to LoadString, without effect.
inline constexpr uint16_t hinsThis = 0;

// Index of the first row of Table() whose id is id; the row count when there is none.
unsigned FindTableIndex(uint32_t id);

// Copies the text of id into buffer (size characters with the terminating zero), dropping
// ampersand marks, and returns its length. An id without a row stores an empty text and
// returns 0. A text whose length is not below size is reported on the standard error stream
// ("LoadString: overran .res data buffer") and leaves buffer unchanged; 0 is returned.
int LoadString(uint16_t hins, uint32_t id, char *buffer, unsigned size);

// LoadString over a given table, without the supplement (the rules above).
int LoadStringFromTable(std::span<const MessageRow> table, uint32_t id, char *buffer, unsigned size);
