// The two editions of the semi-empirical back end are built from one set of sources; each
// program's main sets the edition before anything else, and code that differs asks for it.
#pragma once

// The extended-Hueckel back end shares the frame's receivers, senders and sinks with its own
// message table and sink details.
// The molecular-mechanics back end shares the link helpers, the sinks and the message lookup.
enum class Edition { Pelmo, Ndo, Eht, Mechanics };

inline Edition gEdition = Edition::Pelmo;

inline bool IsNdoEdition() { return gEdition == Edition::Ndo; }
inline bool IsPelmoEdition() { return gEdition == Edition::Pelmo; }
inline bool IsEhtEdition() { return gEdition == Edition::Eht; }
inline bool IsMechanicsEdition() { return gEdition == Edition::Mechanics; }
