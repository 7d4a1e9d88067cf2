/*
 * Ends a thread's record by releasing its queue, then finishing the thread object before dropping
 * its reference, and creates the queue on first use.
 */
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

void ThreadRecord::messagePosted() {
    if (messageWatcher_)
        messageWatcher_->offerMessage(messageIndex_);
}

MessageQueue& ThreadRecord::queue() {
    if (!queue_)
        queue_ = new MessageQueue;
    return *queue_;
}

} // namespace zx::kernel
