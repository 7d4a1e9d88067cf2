// One registry tree kept in one file. Readers see the tree of the file as it is now (the parsed
// tree is kept and reused while the file's header is unchanged). A change is made under an
// advisory lock on "<file>.lock" (so threads and processes take turns), on the tree read afresh
// under that lock, and written to a new file that is renamed over the old one, so a reader never
// sees a half-written file and concurrent writers lose nothing.
//
// A transaction holds that lock from its start to its end for one thread: the thread's reads and
// changes go to a copy of the tree taken at the start, and the end writes the copy once (or drops
// it). Other threads and processes read the tree as it was meanwhile, and their changes wait.
//
// A damaged file (see registryformat.h) reads as an empty tree and is reported once on standard
// error; the first change renames it to "<file>.damaged-<UTC time>-<pid>" before the new file is
// written, so nothing of it is lost.
#ifndef ZX_PLATFORM_REGISTRYSTORE_H
#define ZX_PLATFORM_REGISTRYSTORE_H

#include "registryformat.h"
#include "registrykey.h"
#include "win/registry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace zx {

class RegistryStore : public std::enable_shared_from_this<RegistryStore> {
public:
    /// fileMode: permissions of the files it creates; folderMode: of folders it creates;
    /// tree: which of the process's trees it holds (a number of the caller's choosing).
    RegistryStore(std::string path, mode_t fileMode, mode_t folderMode, int tree = 0);
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::string& path() const { return path_; }

    /// Calls reader(const RegistryKey& root) on the current tree; returns a read failure or
    /// what the reader returns.
    template <typename Reader>
    LSTATUS read(Reader&& reader) {
        if (const Transaction* transaction = threadTransaction()) {
            return reader(std::as_const(transaction->root));
        }
        std::lock_guard lock(mutex_);
        if (const LSTATUS status = refresh(); status != ERROR_SUCCESS) {
            return status;
        }
        return reader(std::as_const(root_));
    }

    /// Calls writer(RegistryKey& root, bool& changed) on the current tree under the file lock
    /// and saves the tree when it succeeded and set `changed`. A writer that fails must leave
    /// the tree as it was.
    template <typename Writer>
    LSTATUS modify(Writer&& writer) {
        if (Transaction* transaction = threadTransaction()) {
            return modifyInTransaction(*transaction, writer);
        }
        std::lock_guard writing(writeMutex_);
        FileLock fileLock;
        if (const LSTATUS status = fileLock.acquire(*this); status != ERROR_SUCCESS) {
            return status;
        }
        std::lock_guard lock(mutex_);
        if (const LSTATUS status = refresh(); status != ERROR_SUCCESS) {
            return status;
        }
        bool changed = false;
        LSTATUS status;
        try {
            status = writer(root_, changed);
        } catch (...) {
            forget();
            throw;
        }
        return status == ERROR_SUCCESS && changed ? save() : status;
    }

    /// Starts the calling thread's transaction on this tree, or nests in the one it has (on
    /// this tree or another store of the same file): waits for the lock, then takes the copy.
    LSTATUS beginTransaction();
    /// Ends the thread's innermost begin on this file; the outermost writes the copy once when
    /// `commit` is set and something changed, else drops it. ERROR_INVALID_FUNCTION when the
    /// thread has no transaction on this file.
    LSTATUS endTransaction(bool commit);

    /// The store of the calling thread's transaction on the tree, or null: the thread keeps
    /// using it to the end, whatever folder the environment names meanwhile.
    static std::shared_ptr<RegistryStore> transactionStore(int tree);

    /// How often the file was written (its generation; 0 while there is none).
    LSTATUS writeCount(uint64_t& count);

private:
    class FileLock {
    public:
        FileLock() = default;
        ~FileLock();
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;
        LSTATUS acquire(const RegistryStore& store);

    private:
        int fd_ = -1;
    };

    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modified = 0; // nanoseconds
        bool operator==(const FileIdentity&) const = default;
    };

    enum class State { Unknown, Missing, Sound, Damaged };

    // A thread's transaction on one file (see beginTransaction).
    struct Transaction {
        std::shared_ptr<RegistryStore> store; // the store it began on, which writes the copy
        unsigned depth = 1;
        std::unique_lock<std::mutex> writing;
        FileLock fileLock;
        RegistryKey root;
        bool changed = false;
        bool broken = false; // a change failed half-way (out of memory): the copy is not written
    };

    /// The calling thread's transactions, one per file.
    static std::vector<std::unique_ptr<Transaction>>& threadTransactions();
    /// The calling thread's transaction on this store's file, or null.
    Transaction* threadTransaction() const;

    template <typename Writer>
    static LSTATUS modifyInTransaction(Transaction& transaction, Writer& writer) {
        bool changed = false;
        LSTATUS status;
        try {
            status = writer(transaction.root, changed);
        } catch (...) {
            transaction.broken = true;
            throw;
        }
        transaction.changed = transaction.changed || changed;
        return status;
    }
    LSTATUS commitTree(RegistryKey&& root);

    LSTATUS refresh();
    LSTATUS save();
    static FileIdentity identityOf(const struct stat& st);
    void forget();
    void markDamaged(const FileIdentity& id, const std::string& why);

    std::mutex writeMutex_; // held by this process's writer, before the file lock
    std::mutex mutex_;      // guards the parsed tree and its state
    const std::string path_;
    const mode_t fileMode_;
    const mode_t folderMode_;
    const int tree_;
    RegistryKey root_;
    State state_ = State::Unknown;
    RegistryFileHeader header_; // of the file root_ came from, when Sound
    FileIdentity sound_;        // of that file
    FileIdentity damaged_;      // of the damaged file, when Damaged
    FileIdentity reported_;     // the last damaged file reported
};

} // namespace zx

#endif
