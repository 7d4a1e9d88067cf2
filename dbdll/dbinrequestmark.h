// The mark of a thread that is carrying out a request of a driver instance: set on the worker
// thread for exactly as long as it runs the request, so the instance's calls made there run
// directly. The mark belongs to the thread: another thread calling the same instance meanwhile,
// or the thread waiting for the request, does not see it and has its call carried as well.
#ifndef ZXQE_DBDLL_DBINREQUESTMARK_H
#define ZXQE_DBDLL_DBINREQUESTMARK_H

class DbDll;

class DbInRequestMark {
public:
    // Marks the calling thread as running a request of the instance; nested marks restore the
    // previous one when they end.
    explicit DbInRequestMark(const DbDll* instance) noexcept;
    ~DbInRequestMark();
    DbInRequestMark(const DbInRequestMark&) = delete;
    DbInRequestMark& operator=(const DbInRequestMark&) = delete;

    // Whether the calling thread is running a request of the instance now.
    static bool isMarked(const DbDll* instance) noexcept;

private:
    const DbDll* previous_;
};

#endif
