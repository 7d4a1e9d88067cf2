/*
 * Keeps a registry tree in memory in step with its file, and lets threads and processes change it
 * in turn. A transaction takes the store's write mutex and a file lock, refreshes the tree and
 * works on a copy; the outermost end commits that copy through save(), which replaces the file by
 * a rename. refresh() parses again only when the file's identity or header has changed. A missing
 * or damaged file reads as an empty tree, and a failed save makes the store forget its tree so
 * that the next refresh starts from the file.
 */
#include "registrystore.h"

#include "filedescriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx {

namespace {

// Larger files are not registry files of ours.
constexpr off_t kMaxFileSize = off_t(1) << 30;

LSTATUS statusOf(int error, LSTATUS otherwise) {
    return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : otherwise;
}

// Creates the folder and its missing parents.
int makeFolders(const std::string& folder, mode_t mode) {
    // Starting at 1 skips the leading slash: "/a/b" makes "/a" and then "/a/b". EEXIST is no
    // error, so a folder made by another process in the meantime is fine.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A file directly under "/" gives an empty folder, which makeFolders() skips.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

RegistryStore::RegistryStore(std::string path, mode_t fileMode, mode_t folderMode, int tree)
    : path_(std::move(path)), fileMode_(fileMode), folderMode_(folderMode), tree_(tree) {}

RegistryStore::FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_); // closing releases the lock
    }
}

LSTATUS RegistryStore::FileLock::acquire(const RegistryStore& store) {
    if (store.path_.empty()) {
        return ERROR_ACCESS_DENIED; // no folder for this tree
    }
    if (const int error = makeFolders(folderOf(store.path_), store.folderMode_); error != 0) {
        return statusOf(error, ERROR_CANTWRITE);
    }
    // The lock is on a file beside the tree, because save() puts a new file in the tree's place. A
    // lock on the old file would not hold off a process that opens the new one.
    const std::string lockPath = store.path_ + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, store.fileMode_);
    if (fd_ < 0) {
        return statusOf(errno, ERROR_CANTWRITE);
    }
    // Waits until the other holder lets go; a signal only interrupts the wait, so it is resumed.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return ERROR_CANTWRITE;
        }
    }
    return ERROR_SUCCESS;
}

// After a failed save the tree in memory may hold changes the file lacks. Unknown matches none of
// the shortcuts in refresh(), so the file is looked at afresh. reported_ stays, so the same damage
// is not reported twice.
void RegistryStore::forget() {
    root_ = RegistryKey();
    state_ = State::Unknown;
}

void RegistryStore::markDamaged(const FileIdentity& id, const std::string& why) {
    root_ = RegistryKey();
    state_ = State::Damaged;
    damaged_ = id;
    if (!(reported_ == id)) {
        reported_ = id;
        std::fprintf(stderr,
                     "zxplatform: the registry file %s is damaged (%s); it reads as empty and is "
                     "kept as %s.damaged-* at the next change\n",
                     path_.c_str(), why.c_str(), path_.c_str());
    }
}

// Callers hold mutex_. An error means the file could not be read, and the tree and state then stay
// as they were; missing and damaged files count as success.
LSTATUS RegistryStore::refresh() {
    FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        // An empty path_ also fails with ENOENT and so reads as an empty registry.
        if (errno == ENOENT || errno == ENOTDIR) {
            if (state_ != State::Missing) {
                root_ = RegistryKey();
                state_ = State::Missing;
            }
            return ERROR_SUCCESS;
        }
        return statusOf(errno, ERROR_CANTREAD);
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0) {
        return ERROR_CANTREAD;
    }
    // Taken from the open descriptor, so it describes the file being read even if another is
    // renamed over the path now.
    const FileIdentity id = identityOf(st);
    if (state_ == State::Damaged && id == damaged_) {
        return ERROR_SUCCESS;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        markDamaged(id, "not a registry file");
        return ERROR_SUCCESS;
    }
    // Unchanged since it was parsed: the same file, untouched, with the same header (whose
    // generation changes with every write).
    if (state_ == State::Sound && id == sound_) {
        uint8_t head[RegistryFileHeader::kSize];
        if (file.readAt(0, head, sizeof head) && decodeRegistryHeader(head) == header_) {
            return ERROR_SUCCESS;
        }
    }
    std::vector<uint8_t> bytes(size_t(st.st_size));
    if (!file.readAt(0, bytes.data(), bytes.size())) {
        return ERROR_CANTREAD;
    }
    std::string why;
    if (!decodeRegistry(bytes, root_, header_, why)) {
        markDamaged(id, why);
        return ERROR_SUCCESS;
    }
    state_ = State::Sound;
    sound_ = id;
    return ERROR_SUCCESS;
}

std::vector<std::unique_ptr<RegistryStore::Transaction>>& RegistryStore::threadTransactions() {
    // Transactions belong to the thread that began them, so the same thread must end them.
    thread_local std::vector<std::unique_ptr<Transaction>> transactions;
    return transactions;
}

RegistryStore::Transaction* RegistryStore::threadTransaction() const {
    for (const auto& transaction : threadTransactions()) {
        // Compared by path, so two stores of one file share a transaction. Otherwise the second
        // would wait forever for the file lock this thread already holds.
        if (transaction->store->path_ == path_) {
            return transaction.get();
        }
    }
    return nullptr;
}

std::shared_ptr<RegistryStore> RegistryStore::transactionStore(int tree) {
    for (const auto& transaction : threadTransactions()) {
        if (transaction->store->tree_ == tree) {
            return transaction->store;
        }
    }
    return nullptr;
}

LSTATUS RegistryStore::beginTransaction() {
    if (Transaction* open = threadTransaction()) {
        ++open->depth;
        return ERROR_SUCCESS;
    }
    auto& transactions = threadTransactions();
    transactions.reserve(transactions.size() + 1); // nothing can fail once the lock is held
    auto transaction = std::make_unique<Transaction>();
    transaction->store = shared_from_this();
    // The write mutex comes first, then the file lock, both kept until the transaction ends.
    // mutex_ is held just for the refresh and the copy. An early return drops the local
    // transaction and with it what was locked.
    transaction->writing = std::unique_lock(writeMutex_);
    if (const LSTATUS status = transaction->fileLock.acquire(*this); status != ERROR_SUCCESS) {
        return status;
    }
    {
        std::lock_guard lock(mutex_);
        if (const LSTATUS status = refresh(); status != ERROR_SUCCESS) {
            return status;
        }
        // Refreshed under the file lock, so the copy starts from the latest commit, and root_
        // stays unchanged until this one is committed.
        transaction->root = root_;
    }
    transactions.push_back(std::move(transaction));
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::endTransaction(bool commit) {
    auto& transactions = threadTransactions();
    const auto found = std::find_if(transactions.begin(), transactions.end(), [&](const auto& t) {
        return t->store->path_ == path_;
    });
    if (found == transactions.end()) {
        return ERROR_INVALID_FUNCTION;
    }
    // Inner ends only lower the depth; the `commit` of the outermost one decides.
    if (--(*found)->depth > 0) {
        return ERROR_SUCCESS;
    }
    // The locks are released when `ended` goes, after the copy was written.
    const std::unique_ptr<Transaction> ended = std::move(*found);
    transactions.erase(found);
    if (!commit || !ended->changed) {
        return ERROR_SUCCESS;
    }
    if (ended->broken) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ended->store->commitTree(std::move(ended->root));
}

LSTATUS RegistryStore::commitTree(RegistryKey&& root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
    // The ended transaction still holds its locks here, so no other writer that takes them can
    // replace the file between its refresh and this save.
    return save();
}

LSTATUS RegistryStore::writeCount(uint64_t& count) {
    std::lock_guard lock(mutex_);
    if (const LSTATUS status = refresh(); status != ERROR_SUCCESS) {
        return status;
    }
    // A missing or damaged file has no usable generation and counts as 0.
    count = state_ == State::Sound ? header_.generation : 0;
    return ERROR_SUCCESS;
}

RegistryStore::FileIdentity RegistryStore::identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

LSTATUS RegistryStore::save() {
    static std::atomic<unsigned> counter{0};
    // Follows the file's own count, so 41 becomes 42; without a sound file it starts at 1.
    const uint64_t generation = (state_ == State::Sound ? header_.generation : 0) + 1;
    const std::vector<uint8_t> bytes = encodeRegistry(root_, generation);
    const std::string pid = std::to_string(::getpid());

    if (state_ == State::Damaged) {
        // Process id and counter keep names apart when several changes fall in the same second.
        const std::string kept = path_ + ".damaged-" + utcStamp() + "-" + pid + "-" +
                                 std::to_string(counter.fetch_add(1));
        if (::rename(path_.c_str(), kept.c_str()) != 0 && errno != ENOENT) {
            forget();
            return ERROR_CANTWRITE;
        }
    }
    // In the same folder as the target, since rename() does not work across file systems.
    const std::string temporary =
        path_ + ".tmp-" + pid + "-" + std::to_string(counter.fetch_add(1));
    FileDescriptor out(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode_));
    if (!out.isOpen()) {
        // Saved first, because forget() may change errno.
        const int error = errno;
        forget();
        return statusOf(error, ERROR_CANTWRITE);
    }
    struct stat st;
    // The contents are synced before the rename, so a crash should not leave the path naming a
    // half-written file. The identity is taken here too: device, inode, size and modification time
    // survive the rename, so the next refresh() recognises the file without parsing it.
    const bool written = out.writeAll(bytes.data(), bytes.size()) &&
                         ::fsync(out.get()) == 0 && ::fstat(out.get(), &st) == 0 &&
                         ::close(out.release()) == 0;
    if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        forget();
        return ERROR_CANTWRITE;
    }
    // The bytes come from encodeRegistry(), so the header is present and can be dereferenced.
    header_ = *decodeRegistryHeader(bytes);
    sound_ = identityOf(st);
    state_ = State::Sound;
    return ERROR_SUCCESS;
}

} // namespace zx
