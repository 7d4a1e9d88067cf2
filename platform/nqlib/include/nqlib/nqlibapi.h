// Export marker of the utility library: its classes are built with hidden visibility and only
// what carries this marker is seen by the engine and the drivers.
#ifndef NQLIB_NQLIBAPI_H
#define NQLIB_NQLIBAPI_H

#define NQLIB_API __attribute__((visibility("default")))

#endif
