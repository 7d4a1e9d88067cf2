// How deep every walk of the engine's trees goes: selection trees, join trees and the link
// trees of their conditions (the root is level 1). The nodes' putters check nothing, so a node
// can be made its own descendant; a walk that reaches a deeper node takes it for such a tree
// and ends there with its error instead of recursing until the stack ends.
#ifndef ZXQE_FRAME_QETREEDEPTH_H
#define ZXQE_FRAME_QETREEDEPTH_H

inline constexpr int kRangeInfoTreeMaxDepth = 256;

#endif
