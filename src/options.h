#pragma once

#include "ramp.h"

// Turns the argument list that pgm_init left into a valid request, or ends
// the program through pm_error with the first check that fails.
void parseRampRequest(int argc, char** argv, RampRequest* request);
