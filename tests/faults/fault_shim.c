/* Preloaded into plova-cli by the fault tests: fails the Nth call of one kind of file operation,
 * counting only calls on files under one folder.
 *
 *   PLOVA_FAULT_OP          open | read | write | close | fsync | rename | unlink
 *   PLOVA_FAULT_N           the call that fails, from 1 (0 or unset: none, only count)
 *   PLOVA_FAULT_PREFIX      absolute folder; only files under it count
 *   PLOVA_FAULT_ERRNO       errno of the failure, a number or EIO, ENOSPC, EACCES, EROFS, EDQUOT, EPERM
 *                           (default EIO)
 *   PLOVA_FAULT_STICKY      1: every call from the Nth on fails, as a full disk does
 *   PLOVA_FAULT_COUNT_FILE  rewritten after every counted call: "<calls seen> <1 if one failed>\n"
 *   PLOVA_FAULT_LOG_FILE    the account of calls: every write, fsync, close, rename and unlink under
 *                           the folder that succeeded, one line each in the order they returned:
 *                           "<op>\t<path>\n", "rename\t<from>\t<to>\n"; a descriptor is named by
 *                           the path it has at the time (so a flush after a rename shows the new
 *                           name). Appended to, so a child such as par2 adds its own lines.
 *
 * Descriptors are followed from open, openat, creat, mkstemp, fopen and their copies (dup, fcntl)
 * under the folder; rename and unlink look at their paths. fopen and fdopen of such a file return
 * a stream over our own descriptor so that stdio's writes pass through here too (glibc's stdio
 * calls write internally, out of reach of preloading). No allocation in the hooks. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

enum { K_NONE = -1, K_OPEN, K_READ, K_WRITE, K_CLOSE, K_FSYNC, K_RENAME, K_UNLINK };
static const char* const kinds[] = {"open", "read", "write", "close", "fsync", "rename", "unlink"};

#define MAX_FDS 65536
static unsigned char tracked[MAX_FDS];

static int state; /* 0 not read yet, 1 being read, 2 ready */
static int kind = K_NONE;
static unsigned long failAt;
static int failErrno = EIO;
static int sticky;
static char prefix[PATH_MAX];
static size_t prefixLen;
static int countFd = -1;
static int logFd = -1;
static unsigned long seen;
static int failed;

/* Each real function is looked up once; a race only stores the same pointer twice. */
#define REAL(ret, name, params)                         \
  static ret(*real_##name) params;                      \
  if (!__atomic_load_n(&real_##name, __ATOMIC_ACQUIRE)) \
    __atomic_store_n(&real_##name, (ret(*) params)dlsym(RTLD_NEXT, #name), __ATOMIC_RELEASE);

static int ParseErrno(const char* s) {
  static const struct {
    const char* name;
    int value;
  } names[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
               {"EROFS", EROFS}, {"EDQUOT", EDQUOT}, {"EPERM", EPERM}};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (strcmp(s, names[i].name) == 0) return names[i].value;
  const int n = atoi(s);
  return n > 0 ? n : EIO;
}

static void WriteCount(void);

static void Init(void) {
  int expected = 0;
  if (!__atomic_compare_exchange_n(&state, &expected, 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return;
  const char* op = getenv("PLOVA_FAULT_OP");
  for (int i = 0; op && i < (int)(sizeof kinds / sizeof kinds[0]); ++i)
    if (strcmp(op, kinds[i]) == 0) kind = i;
  const char* n = getenv("PLOVA_FAULT_N");
  failAt = n ? strtoul(n, NULL, 10) : 0;
  const char* e = getenv("PLOVA_FAULT_ERRNO");
  if (e && *e) failErrno = ParseErrno(e);
  const char* s = getenv("PLOVA_FAULT_STICKY");
  sticky = s && strcmp(s, "1") == 0;
  const char* p = getenv("PLOVA_FAULT_PREFIX");
  if (p && p[0] == '/' && strlen(p) < sizeof prefix) {
    strcpy(prefix, p);
    prefixLen = strlen(prefix);
    while (prefixLen > 1 && prefix[prefixLen - 1] == '/') prefix[--prefixLen] = '\0';
  }
  const char* c = getenv("PLOVA_FAULT_COUNT_FILE");
  if (c && *c) {
    REAL(int, openat, (int, const char*, int, ...))
    countFd = real_openat(AT_FDCWD, c, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  const char* l = getenv("PLOVA_FAULT_LOG_FILE");
  if (l && *l) {
    REAL(int, openat, (int, const char*, int, ...))
    logFd = real_openat(AT_FDCWD, l, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  __atomic_store_n(&state, 2, __ATOMIC_RELEASE);
  WriteCount();
}

static int Ready(void) {
  if (__atomic_load_n(&state, __ATOMIC_ACQUIRE) == 0) Init();
  return __atomic_load_n(&state, __ATOMIC_ACQUIRE) == 2 && kind != K_NONE && prefixLen > 0;
}

__attribute__((constructor)) static void InitAtLoad(void) { Init(); }

static void WriteCount(void) {
  if (countFd < 0) return;
  char line[32];
  unsigned long v = __atomic_load_n(&seen, __ATOMIC_ACQUIRE);
  /* Fixed width, so a later record always covers an earlier one whole. */
  for (int i = 19; i >= 0; --i, v /= 10) line[i] = (char)('0' + v % 10);
  line[20] = ' ';
  line[21] = __atomic_load_n(&failed, __ATOMIC_ACQUIRE) ? '1' : '0';
  line[22] = '\n';
  REAL(ssize_t, pwrite, (int, const void*, size_t, off_t))
  (void)!real_pwrite(countFd, line, 23, 0);
}

/* path (relative to dirfd) as an absolute path in buf (of 2 * PATH_MAX); NULL when it cannot be
 * had. Not normalised: the tests give absolute paths. */
static const char* FullPath(int dirfd, const char* path, char* buf) {
  if (!path) return NULL;
  if (path[0] == '/') return path;
  const int saved = errno;
  ssize_t len;
  if (dirfd == AT_FDCWD) {
    len = getcwd(buf, PATH_MAX) ? (ssize_t)strlen(buf) : -1;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    len = readlink(link, buf, PATH_MAX - 1);
  }
  errno = saved;
  if (len < 0 || strlen(path) + (size_t)len + 2 > 2 * PATH_MAX) return NULL;
  buf[len] = '/';
  strcpy(buf + len + 1, path);
  return buf;
}

static int IsUnderPrefix(const char* full) {
  return full && prefixLen && strncmp(full, prefix, prefixLen) == 0 &&
         (full[prefixLen] == '/' || full[prefixLen] == '\0');
}

/* Whether path (relative to dirfd) lies under the prefix. */
static int UnderPrefix(int dirfd, const char* path) {
  if (!prefixLen || !path) return 0;
  char buf[2 * PATH_MAX];
  return IsUnderPrefix(FullPath(dirfd, path, buf));
}

/* ---- the account of calls ---- */

static int Logging(void) {
  if (__atomic_load_n(&state, __ATOMIC_ACQUIRE) == 0) Init();
  return __atomic_load_n(&state, __ATOMIC_ACQUIRE) == 2 && logFd >= 0 && prefixLen > 0;
}

/* One line in one write: O_APPEND keeps lines of several threads and processes whole. */
static void LogLine(const char* op, const char* a, const char* b) {
  char line[4 * PATH_MAX + 32];
  const size_t need = strlen(op) + strlen(a) + (b ? strlen(b) + 1 : 0) + 3;
  if (need > sizeof line) return;
  char* at = line;
  at = stpcpy(at, op);
  *at++ = '\t';
  at = stpcpy(at, a);
  if (b) {
    *at++ = '\t';
    at = stpcpy(at, b);
  }
  *at++ = '\n';
  const int saved = errno;
  REAL(ssize_t, write, (int, const void*, size_t))
  (void)!real_write(logFd, line, (size_t)(at - line));
  errno = saved;
}

static void LogFd(const char* op, int fd) {
  if (!Logging()) return;
  const int saved = errno;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t len = readlink(link, path, sizeof path - 1);
  errno = saved;
  if (len <= 0) return;
  path[len] = '\0';
  LogLine(op, path, NULL);
}

static void LogPaths(const char* op, int dirA, const char* a, int dirB, const char* b) {
  if (!Logging()) return;
  char bufA[2 * PATH_MAX], bufB[2 * PATH_MAX];
  const char* fullA = FullPath(dirA, a, bufA);
  const char* fullB = b ? FullPath(dirB, b, bufB) : NULL;
  if (!fullA || (b && !fullB) || !(IsUnderPrefix(fullA) || (fullB && IsUnderPrefix(fullB)))) return;
  LogLine(op, fullA, fullB);
}

static int IsTracked(int fd) {
  return fd >= 0 && fd < MAX_FDS && __atomic_load_n(&tracked[fd], __ATOMIC_ACQUIRE);
}

static void SetTracked(int fd, int on) {
  if (fd >= 0 && fd < MAX_FDS) __atomic_store_n(&tracked[fd], (unsigned char)(on ? 1 : 0), __ATOMIC_RELEASE);
}

/* Counts a call of kind k when it concerns a file under the prefix; true (errno set) when this
 * call is the one to fail. */
static int ShouldFail(int k, int concerned) {
  if (!concerned || !Ready() || k != kind) return 0;
  const unsigned long n = __atomic_add_fetch(&seen, 1, __ATOMIC_ACQ_REL);
  const int hit = failAt != 0 && (n == failAt || (sticky && n > failAt));
  if (hit) __atomic_store_n(&failed, 1, __ATOMIC_RELEASE);
  WriteCount();
  if (hit) errno = failErrno;
  return hit;
}

/* ---- opening ---- */

static int OpenAt(int dirfd, const char* path, int flags, mode_t mode) {
  REAL(int, openat, (int, const char*, int, ...))
  const int concerned = Ready() && UnderPrefix(dirfd, path);
  if (ShouldFail(K_OPEN, concerned)) return -1;
  const int fd = real_openat(dirfd, path, flags, mode);
  if (fd >= 0) SetTracked(fd, concerned);
  return fd;
}

static mode_t ModeArg(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

EXPORT int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

EXPORT int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(dirfd, path, flags, mode);
}

EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(dirfd, path, flags, mode);
}

/* The checked forms that _FORTIFY_SOURCE builds call. */
EXPORT int __open_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0); }
EXPORT int __open64_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0); }
EXPORT int __openat_2(int dirfd, const char* path, int flags) { return OpenAt(dirfd, path, flags, 0); }
EXPORT int __openat64_2(int dirfd, const char* path, int flags) { return OpenAt(dirfd, path, flags, 0); }

EXPORT int creat(const char* path, mode_t mode) {
  return OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
EXPORT int creat64(const char* path, mode_t mode) {
  return OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

/* glibc makes temporary files with its own internal open, so these are followed here. */
#define TEMP_HOOK(name, params, args)                             \
  EXPORT int name params {                                        \
    REAL(int, name, params)                                       \
    const int concerned = Ready() && UnderPrefix(AT_FDCWD, tmpl); \
    if (ShouldFail(K_OPEN, concerned)) return -1;                 \
    const int fd = real_##name args;                              \
    if (fd >= 0) SetTracked(fd, concerned);                       \
    return fd;                                                    \
  }
TEMP_HOOK(mkstemp, (char* tmpl), (tmpl))
TEMP_HOOK(mkstemp64, (char* tmpl), (tmpl))
TEMP_HOOK(mkostemp, (char* tmpl, int flags), (tmpl, flags))
TEMP_HOOK(mkostemp64, (char* tmpl, int flags), (tmpl, flags))
TEMP_HOOK(mkstemps, (char* tmpl, int suffixlen), (tmpl, suffixlen))
TEMP_HOOK(mkostemps, (char* tmpl, int suffixlen, int flags), (tmpl, suffixlen, flags))

/* ---- reading, writing, closing, syncing ---- */

static ssize_t Read(int fd, void* buf, size_t n) {
  REAL(ssize_t, read, (int, void*, size_t))
  if (ShouldFail(K_READ, IsTracked(fd))) return -1;
  return real_read(fd, buf, n);
}

static ssize_t Write(int fd, const void* buf, size_t n) {
  REAL(ssize_t, write, (int, const void*, size_t))
  if (ShouldFail(K_WRITE, IsTracked(fd))) return -1;
  const ssize_t r = real_write(fd, buf, n);
  if (r >= 0 && IsTracked(fd)) LogFd("write", fd);
  return r;
}

static int Close(int fd) {
  REAL(int, close, (int))
  const int concerned = IsTracked(fd);
  if (concerned) LogFd("close", fd);
  SetTracked(fd, 0);
  if (ShouldFail(K_CLOSE, concerned)) {
    /* Linux releases the descriptor even when close reports an error. */
    real_close(fd);
    errno = failErrno;
    return -1;
  }
  return real_close(fd);
}

EXPORT ssize_t read(int fd, void* buf, size_t n) { return Read(fd, buf, n); }
EXPORT ssize_t write(int fd, const void* buf, size_t n) { return Write(fd, buf, n); }
EXPORT int close(int fd) { return Close(fd); }

#define RW_HOOK(k, ret, name, params, args)                  \
  EXPORT ret name params {                                   \
    REAL(ret, name, params)                                  \
    if (ShouldFail(k, IsTracked(fd))) return -1;             \
    const ret r = real_##name args;                          \
    if (r >= 0 && k != K_READ && IsTracked(fd)) LogFd(kinds[k], fd);    \
    return r;                                                \
  }
RW_HOOK(K_READ, ssize_t, pread, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at))
RW_HOOK(K_READ, ssize_t, pread64, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at))
RW_HOOK(K_READ, ssize_t, readv, (int fd, const struct iovec* v, int c), (fd, v, c))
RW_HOOK(K_READ, ssize_t, preadv, (int fd, const struct iovec* v, int c, off_t at), (fd, v, c, at))
RW_HOOK(K_WRITE, ssize_t, pwrite, (int fd, const void* buf, size_t n, off_t at), (fd, buf, n, at))
RW_HOOK(K_WRITE, ssize_t, pwrite64, (int fd, const void* buf, size_t n, off_t at), (fd, buf, n, at))
RW_HOOK(K_WRITE, ssize_t, writev, (int fd, const struct iovec* v, int c), (fd, v, c))
RW_HOOK(K_WRITE, ssize_t, pwritev, (int fd, const struct iovec* v, int c, off_t at), (fd, v, c, at))
/* The kernel's copy from file to file reads one and writes the other. */
EXPORT ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t n, unsigned flags) {
  REAL(ssize_t, copy_file_range, (int, off64_t*, int, off64_t*, size_t, unsigned))
  if (ShouldFail(K_READ, IsTracked(in)) || ShouldFail(K_WRITE, IsTracked(out))) return -1;
  return real_copy_file_range(in, inAt, out, outAt, n, flags);
}
RW_HOOK(K_FSYNC, int, fsync, (int fd), (fd))
RW_HOOK(K_FSYNC, int, fdatasync, (int fd), (fd))

/* ---- names ---- */

EXPORT int rename(const char* from, const char* to) {
  REAL(int, rename, (const char*, const char*))
  if (ShouldFail(K_RENAME, Ready() && (UnderPrefix(AT_FDCWD, from) || UnderPrefix(AT_FDCWD, to)))) return -1;
  const int r = real_rename(from, to);
  if (r == 0) LogPaths("rename", AT_FDCWD, from, AT_FDCWD, to);
  return r;
}

EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
  REAL(int, renameat, (int, const char*, int, const char*))
  if (ShouldFail(K_RENAME, Ready() && (UnderPrefix(fromDir, from) || UnderPrefix(toDir, to)))) return -1;
  const int r = real_renameat(fromDir, from, toDir, to);
  if (r == 0) LogPaths("rename", fromDir, from, toDir, to);
  return r;
}

EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  REAL(int, renameat2, (int, const char*, int, const char*, unsigned))
  if (ShouldFail(K_RENAME, Ready() && (UnderPrefix(fromDir, from) || UnderPrefix(toDir, to)))) return -1;
  const int r = real_renameat2(fromDir, from, toDir, to, flags);
  if (r == 0) LogPaths("rename", fromDir, from, toDir, to);
  return r;
}

/* A name can also be put in place by linking a finished file (O_TMPFILE); that counts as a rename. */
EXPORT int link(const char* from, const char* to) {
  REAL(int, link, (const char*, const char*))
  if (ShouldFail(K_RENAME, Ready() && UnderPrefix(AT_FDCWD, to))) return -1;
  const int r = real_link(from, to);
  if (r == 0) LogPaths("rename", AT_FDCWD, from, AT_FDCWD, to);
  return r;
}

EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  REAL(int, linkat, (int, const char*, int, const char*, int))
  if (ShouldFail(K_RENAME, Ready() && UnderPrefix(toDir, to))) return -1;
  const int r = real_linkat(fromDir, from, toDir, to, flags);
  if (r == 0) LogPaths("rename", fromDir, from, toDir, to);
  return r;
}

EXPORT int unlink(const char* path) {
  REAL(int, unlink, (const char*))
  if (ShouldFail(K_UNLINK, Ready() && UnderPrefix(AT_FDCWD, path))) return -1;
  const int r = real_unlink(path);
  if (r == 0) LogPaths("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
  return r;
}

EXPORT int unlinkat(int dirfd, const char* path, int flags) {
  REAL(int, unlinkat, (int, const char*, int))
  if (ShouldFail(K_UNLINK, Ready() && UnderPrefix(dirfd, path))) return -1;
  const int r = real_unlinkat(dirfd, path, flags);
  if (r == 0) LogPaths("unlink", dirfd, path, AT_FDCWD, NULL);
  return r;
}

/* remove() unlinks through glibc's internal call. */
EXPORT int remove(const char* path) {
  REAL(int, remove, (const char*))
  if (ShouldFail(K_UNLINK, Ready() && UnderPrefix(AT_FDCWD, path))) return -1;
  const int r = real_remove(path);
  if (r == 0) LogPaths("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
  return r;
}

/* ---- stdio ---- */

static ssize_t CookieRead(void* cookie, char* buf, size_t n) { return Read((int)(intptr_t)cookie, buf, n); }

static ssize_t CookieWrite(void* cookie, const char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = Write((int)(intptr_t)cookie, buf + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    done += (size_t)w;
  }
  return (ssize_t)n;
}

static int CookieSeek(void* cookie, off64_t* at, int whence) {
  const off_t r = lseek((int)(intptr_t)cookie, (off_t)*at, whence);
  if (r < 0) return -1;
  *at = r;
  return 0;
}

static int CookieClose(void* cookie) { return Close((int)(intptr_t)cookie); }

static FILE* CookieStream(int fd, const char* mode);

static FILE* OpenStream(const char* path, const char* mode, FILE* (*realOpen)(const char*, const char*)) {
  if (!Ready() || !UnderPrefix(AT_FDCWD, path)) {
    FILE* f = realOpen(path, mode);
    if (f) SetTracked(fileno(f), 0); /* its descriptor came from outside the hooks */
    return f;
  }
  int flags;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return NULL;
  }
  for (const char* m = mode + 1; *m && *m != ','; ++m) {
    if (*m == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    if (*m == 'x') flags |= O_EXCL;
    if (*m == 'e') flags |= O_CLOEXEC;
  }
  const int fd = OpenAt(AT_FDCWD, path, flags, 0666);
  if (fd < 0) return NULL;
  return CookieStream(fd, mode);
}

static FILE* CookieStream(int fd, const char* mode) {
  const cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
  FILE* f = fopencookie((void*)(intptr_t)fd, mode, io);
  if (!f) {
    const int saved = errno;
    Close(fd);
    errno = saved;
    return NULL;
  }
  /* A cookie stream has no descriptor of its own; giving it ours keeps fileno() and a
   * fsync(fileno(f)) working as on a plain stream. */
  f->_fileno = fd;
  return f;
}

EXPORT FILE* fopen(const char* path, const char* mode) {
  REAL(FILE*, fopen, (const char*, const char*))
  return OpenStream(path, mode, real_fopen);
}

EXPORT FILE* fopen64(const char* path, const char* mode) {
  REAL(FILE*, fopen64, (const char*, const char*))
  return OpenStream(path, mode, real_fopen64);
}

EXPORT FILE* fdopen(int fd, const char* mode) {
  REAL(FILE*, fdopen, (int, const char*))
  return IsTracked(fd) ? CookieStream(fd, mode) : real_fdopen(fd, mode);
}

/* A copy of a followed descriptor is followed too. */
EXPORT int dup(int fd) {
  REAL(int, dup, (int))
  const int r = real_dup(fd);
  if (r >= 0) SetTracked(r, IsTracked(fd));
  return r;
}

EXPORT int dup2(int fd, int to) {
  REAL(int, dup2, (int, int))
  const int r = real_dup2(fd, to);
  if (r >= 0 && r != fd) SetTracked(r, IsTracked(fd));
  return r;
}

EXPORT int dup3(int fd, int to, int flags) {
  REAL(int, dup3, (int, int, int))
  const int r = real_dup3(fd, to, flags);
  if (r >= 0) SetTracked(r, IsTracked(fd));
  return r;
}

/* The argument is passed on as a pointer-sized word whatever the command: as glibc's own
 * wrapper does. */
#define FCNTL_HOOK(name)                                               \
  EXPORT int name(int fd, int cmd, ...) {                              \
    va_list ap;                                                        \
    va_start(ap, cmd);                                                 \
    void* arg = va_arg(ap, void*);                                     \
    va_end(ap);                                                        \
    REAL(int, name, (int, int, ...))                                   \
    const int r = real_##name(fd, cmd, arg);                           \
    if (r >= 0 && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)) SetTracked(r, IsTracked(fd)); \
    return r;                                                          \
  }
FCNTL_HOOK(fcntl)
FCNTL_HOOK(fcntl64)

/* opendir's descriptor comes from glibc's internal open: forget whatever that number meant. */
EXPORT DIR* opendir(const char* path) {
  REAL(DIR*, opendir, (const char*))
  DIR* d = real_opendir(path);
  if (d) SetTracked(dirfd(d), 0);
  return d;
}
