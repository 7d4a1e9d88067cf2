#include "isomnivarconnection.h"

bool IsOmnivarConnection(IQEConnection*) {
    return false;
}
