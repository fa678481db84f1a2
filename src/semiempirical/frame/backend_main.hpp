// Entry of the semi-empirical back ends; each program's main sets its edition and calls this.
#pragma once

int BackendMain(int argc, char **argv);
