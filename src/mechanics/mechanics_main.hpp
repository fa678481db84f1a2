// Entry of the molecular-mechanics back end.
#pragma once

int MechanicsMain(int argc, char **argv);
