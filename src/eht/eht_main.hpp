// Entry of the extended-Hueckel back end.
#pragma once

int EhtMain(int argc, char **argv);
