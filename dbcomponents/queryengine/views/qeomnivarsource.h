// The source-file text under which the semantic-view connection and its helpers raise.
#ifndef ZXQE_VIEWS_QEOMNIVARSOURCE_H
#define ZXQE_VIEWS_QEOMNIVARSOURCE_H

inline constexpr const char* kQEOmnivarSourceFile = "qeovconnection";

#endif
