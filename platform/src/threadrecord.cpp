#include "threadrecord.h"

namespace zx::kernel {

ThreadRecord::~ThreadRecord() {
    if (queue_)
        queue_->release();
    if (thread_) {
        thread_->finish(exitCode_);
        thread_->release();
    }
}

MessageQueue& ThreadRecord::queue() {
    if (!queue_)
        queue_ = new MessageQueue;
    return *queue_;
}

} // namespace zx::kernel
