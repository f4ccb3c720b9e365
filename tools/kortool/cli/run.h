// kortool's command line as one call, for its main and for the tests and fuzz targets that run it in
// process.
#pragma once

namespace kortool {

// Builds the whole command line and runs it; returns the exit status: 0 done, 1 a file could not be read
// or written or is not what it should be, 2 the command line is wrong.
int runKortool(int argc, char** argv);

} // namespace kortool
