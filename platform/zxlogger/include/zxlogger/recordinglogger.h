/* The recording variant of the logging module, for tests: a build of the same sources, also
   named zxlogger.so but in its own folder (recordinglogger/ beside the other binaries). It keeps
   what it is given in memory instead of writing a file, ignores the ZXLOGGER_ settings, and
   starts with level 31 and assertions enabled. Besides the entry points of zxlogger.h it
   exports RecordingLoggerControl, through which a test sets the level and the assertions answer
   and takes the records. */
#ifndef ZXLOGGER_RECORDINGLOGGER_H
#define ZXLOGGER_RECORDINGLOGGER_H

#include "zxlogger/zxlogger.h"

#define RECORDINGLOGGER_CONTROL "RecordingLoggerControl"

typedef enum RecordingLoggerKind {
    RecordingLoggerText = 0,      /* RuntimeInfoToLogfile, ...A and ...Arglist */
    RecordingLoggerBinary = 1,    /* RuntimeInfoToLogfileBinary: text holds the dump */
    RecordingLoggerAssertion = 2, /* AssertToLogfile: text holds the expression, level is 0 */
} RecordingLoggerKind;

/* One record, as the module was given it (text not escaped; wide text as UTF-8). The pointers
   are valid only during the visit. */
typedef struct RecordingLoggerRecord {
    int32_t kind; /* RecordingLoggerKind */
    int32_t level;
    uint32_t threadId;
    int32_t line;
    const char* sourceFile;
    const char* text;
} RecordingLoggerRecord;

typedef void (*RecordingLoggerVisitFn)(void* context, const RecordingLoggerRecord* record);

#define RECORDINGLOGGER_SET_LEVEL 0x1u      /* the current level becomes level */
#define RECORDINGLOGGER_SET_ASSERTIONS 0x2u /* InitializeLogger answers assertionsEnabled */
#define RECORDINGLOGGER_TAKE 0x4u /* hands every record, oldest first, to visit and forgets it */

typedef struct RecordingLoggerRequest {
    uint32_t actions; /* RECORDINGLOGGER_ flags, carried out in the order above */
    int32_t level;
    uint8_t assertionsEnabled;
    RecordingLoggerVisitFn visit; /* may be null: the records are only forgotten */
    void* context;
} RecordingLoggerRequest;

/* Returns the number of records taken. */
typedef uint32_t (*RecordingLoggerControlFn)(const RecordingLoggerRequest* request);

#endif
