// The task driver and the eigenvector sender, as main calls them. The driver runs the job that
// main has received inside the job's only error frame; the eigenvector sender sends the
// orbital coefficients after an interactive job when the quantum settings ask for them.
#pragma once

void OrloNDO();
void SendEigenvector();
