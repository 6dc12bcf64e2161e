/* Preloaded checker: counts, inside the sections the mixer marks real-time
   (qzavomixer2_rt_enter .. qzavomixer2_rt_leave), calls that may allocate, wait for another
   thread or do I/O. With ZAVO_RTCHECK_ABORT=1 in the environment the first such call aborts with
   a backtrace on standard error. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <linux/futex.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

enum { RT_ALLOC, RT_LOCK, RT_FUTEX, RT_IO, RT_KINDS };

static _Atomic long counts[RT_KINDS];
static _Atomic long sections;
static __thread int depth __attribute__((tls_model("initial-exec")));
static int abortOnHit = -1;

static void hit(int kind)
{
    if (depth <= 0)
        return;
    atomic_fetch_add(&counts[kind], 1);
    if (abortOnHit < 0) {
        const char* e = getenv("ZAVO_RTCHECK_ABORT");
        abortOnHit = e && e[0] == '1';
    }
    if (abortOnHit) {
        void* frames[64];
        int n = backtrace(frames, 64);
        static const char msg[] = "rtcheck: forbidden call in a real-time section\n";
        (void)!write(2, msg, sizeof msg - 1);
        backtrace_symbols_fd(frames, n, 2);
        abort();
    }
}

EXPORT void qzavomixer2_rt_enter(void)
{
    ++depth;
    atomic_fetch_add(&sections, 1);
}

EXPORT void qzavomixer2_rt_leave(void)
{
    if (depth > 0)
        --depth;
}

/* counts[0..3]: allocations, lock and condition waits, futex waits, I/O; answers sections seen. */
EXPORT long zavo_rtcheck_counts(long* out)
{
    for (int i = 0; i < RT_KINDS; ++i)
        out[i] = atomic_load(&counts[i]);
    return atomic_load(&sections);
}

EXPORT void zavo_rtcheck_reset(void)
{
    for (int i = 0; i < RT_KINDS; ++i)
        atomic_store(&counts[i], 0);
    atomic_store(&sections, 0);
}

/* ---- Allocation ------------------------------------------------------------------------------ */

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

EXPORT void* malloc(size_t n) { hit(RT_ALLOC); return __libc_malloc(n); }
EXPORT void* calloc(size_t a, size_t b) { hit(RT_ALLOC); return __libc_calloc(a, b); }
EXPORT void* realloc(void* p, size_t n) { hit(RT_ALLOC); return __libc_realloc(p, n); }
EXPORT void free(void* p) { if (p) hit(RT_ALLOC); __libc_free(p); }
EXPORT void* memalign(size_t a, size_t n) { hit(RT_ALLOC); return __libc_memalign(a, n); }
EXPORT void* aligned_alloc(size_t a, size_t n) { hit(RT_ALLOC); return __libc_memalign(a, n); }
EXPORT int posix_memalign(void** out, size_t a, size_t n)
{
    hit(RT_ALLOC);
    void* p = __libc_memalign(a, n);
    if (!p)
        return 12;
    *out = p;
    return 0;
}

/* ---- Waits ------------------------------------------------------------------------------------ */

#define NEXT(type, name, ...)                                                                        \
    static type (*real)(__VA_ARGS__);                                                               \
    if (!real)                                                                                      \
        real = (type(*)(__VA_ARGS__))dlsym(RTLD_NEXT, name);

EXPORT int pthread_mutex_lock(pthread_mutex_t* m)
{
    NEXT(int, "pthread_mutex_lock", pthread_mutex_t*)
    hit(RT_LOCK);
    return real(m);
}

EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    NEXT(int, "pthread_rwlock_rdlock", pthread_rwlock_t*)
    hit(RT_LOCK);
    return real(l);
}

EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    NEXT(int, "pthread_rwlock_wrlock", pthread_rwlock_t*)
    hit(RT_LOCK);
    return real(l);
}

EXPORT int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    NEXT(int, "pthread_cond_wait", pthread_cond_t*, pthread_mutex_t*)
    hit(RT_LOCK);
    return real(c, m);
}

EXPORT int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    NEXT(int, "pthread_cond_timedwait", pthread_cond_t*, pthread_mutex_t*, const struct timespec*)
    hit(RT_LOCK);
    return real(c, m, t);
}

EXPORT int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t id, const struct timespec* t)
{
    NEXT(int, "pthread_cond_clockwait", pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)
    hit(RT_LOCK);
    return real(c, m, id, t);
}

EXPORT long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_futex) {
        const int op = (int)a[1] & FUTEX_CMD_MASK;
        if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI)
            hit(RT_FUTEX);
    }
    NEXT(long, "syscall", long, long, long, long, long, long, long)
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/* ---- I/O ---------------------------------------------------------------------------------------- */

EXPORT ssize_t read(int fd, void* b, size_t n)
{
    NEXT(ssize_t, "read", int, void*, size_t)
    hit(RT_IO);
    return real(fd, b, n);
}

EXPORT ssize_t write(int fd, const void* b, size_t n)
{
    NEXT(ssize_t, "write", int, const void*, size_t)
    hit(RT_IO);
    return real(fd, b, n);
}

EXPORT ssize_t pread(int fd, void* b, size_t n, off_t o)
{
    NEXT(ssize_t, "pread", int, void*, size_t, off_t)
    hit(RT_IO);
    return real(fd, b, n, o);
}

EXPORT ssize_t pwrite(int fd, const void* b, size_t n, off_t o)
{
    NEXT(ssize_t, "pwrite", int, const void*, size_t, off_t)
    hit(RT_IO);
    return real(fd, b, n, o);
}

EXPORT ssize_t readv(int fd, const struct iovec* v, int n)
{
    NEXT(ssize_t, "readv", int, const struct iovec*, int)
    hit(RT_IO);
    return real(fd, v, n);
}

EXPORT ssize_t writev(int fd, const struct iovec* v, int n)
{
    NEXT(ssize_t, "writev", int, const struct iovec*, int)
    hit(RT_IO);
    return real(fd, v, n);
}

EXPORT int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int mode = va_arg(ap, int);
    va_end(ap);
    NEXT(int, "open", const char*, int, int)
    hit(RT_IO);
    return real(path, flags, mode);
}

EXPORT int openat(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int mode = va_arg(ap, int);
    va_end(ap);
    NEXT(int, "openat", int, const char*, int, int)
    hit(RT_IO);
    return real(dir, path, flags, mode);
}

EXPORT FILE* fopen(const char* path, const char* mode)
{
    NEXT(FILE*, "fopen", const char*, const char*)
    hit(RT_IO);
    return real(path, mode);
}

EXPORT size_t fwrite(const void* b, size_t s, size_t n, FILE* f)
{
    NEXT(size_t, "fwrite", const void*, size_t, size_t, FILE*)
    hit(RT_IO);
    return real(b, s, n, f);
}

EXPORT size_t fread(void* b, size_t s, size_t n, FILE* f)
{
    NEXT(size_t, "fread", void*, size_t, size_t, FILE*)
    hit(RT_IO);
    return real(b, s, n, f);
}

EXPORT ssize_t send(int fd, const void* b, size_t n, int flags)
{
    NEXT(ssize_t, "send", int, const void*, size_t, int)
    hit(RT_IO);
    return real(fd, b, n, flags);
}

EXPORT ssize_t recv(int fd, void* b, size_t n, int flags)
{
    NEXT(ssize_t, "recv", int, void*, size_t, int)
    hit(RT_IO);
    return real(fd, b, n, flags);
}

EXPORT ssize_t sendto(int fd, const void* b, size_t n, int flags, const struct sockaddr* a, socklen_t l)
{
    NEXT(ssize_t, "sendto", int, const void*, size_t, int, const struct sockaddr*, socklen_t)
    hit(RT_IO);
    return real(fd, b, n, flags, a, l);
}

EXPORT ssize_t recvfrom(int fd, void* b, size_t n, int flags, struct sockaddr* a, socklen_t* l)
{
    NEXT(ssize_t, "recvfrom", int, void*, size_t, int, struct sockaddr*, socklen_t*)
    hit(RT_IO);
    return real(fd, b, n, flags, a, l);
}
