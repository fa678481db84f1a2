// The molecular-mechanics back end.
#include "mechanics/mechanics_main.hpp"

int main(int argc, char **argv) { return MechanicsMain(argc, argv); }
