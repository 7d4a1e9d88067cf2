// Marks the module's entry points: C names, visible outside the module.
#ifndef ZXLOGGER_EXPORT_H
#define ZXLOGGER_EXPORT_H

#define ZXLOGGER_EXPORT extern "C" __attribute__((visibility("default")))

#endif
