// The extended-Hueckel back end.
#include "eht/eht_main.hpp"

int main(int argc, char **argv) { return EhtMain(argc, argv); }
