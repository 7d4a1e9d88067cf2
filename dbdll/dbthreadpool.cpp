#include "dbthreadpool.h"

constinit DbThreadPool* g_DbThreadPool = nullptr;
