// The three standard descriptors of the process, made safe before any file
// of the run is opened.
#pragma once

namespace tarnwick {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens later can take a standard descriptor (a closed
// standard output would otherwise become the first file opened, and the
// console text would land in it). Leaves open descriptors alone, changes
// nothing else, and never fails visibly: a descriptor that cannot be
// opened stays closed. Returns the descriptors that were closed, as bits
// (1 << descriptor), for a front end that must know that a stream it
// writes to was closed at start.
unsigned openClosedStandardDescriptors();

}  // namespace tarnwick
