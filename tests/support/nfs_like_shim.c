/* Preloaded (LD_PRELOAD) into a test or into the real program, makes every file system behave as
 * an NFS mount without a lock manager does: flock(2) fails with ENOLCK. And, as NFS reports a failed
 * write-back at close, close(2) of a descriptor open on the file named by ZARVI_SHIM_CLOSE_FAILS
 * closes it and then fails with EIO. When ZARVI_SHIM_CLOSE_GATE names a FIFO, the first such close
 * waits for a byte from it, so that a test can let other work happen while that write hangs there
 * (a FIFO is waited on once). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  errno = ENOLCK;
  return -1;
}

static int names_failing_file(int fd) {
  const char* failing = getenv("ZARVI_SHIM_CLOSE_FAILS");
  if (failing == NULL || *failing == '\0') return 0;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return 0;
  target[n] = '\0';
  return strcmp(target, failing) == 0;
}

static pthread_mutex_t passed_mutex = PTHREAD_MUTEX_INITIALIZER;
static char passed[PATH_MAX];

static void wait_at_gate(void) {
  const char* gate = getenv("ZARVI_SHIM_CLOSE_GATE");
  if (gate == NULL || *gate == '\0') return;
  pthread_mutex_lock(&passed_mutex);
  const int first = strcmp(passed, gate) != 0;
  if (first) snprintf(passed, sizeof passed, "%s", gate);
  pthread_mutex_unlock(&passed_mutex);
  if (!first) return;
  const int fifo = open(gate, O_RDONLY | O_CLOEXEC);
  if (fifo < 0) return;
  char byte;
  while (read(fifo, &byte, 1) < 0 && errno == EINTR) {
  }
  syscall(SYS_close, fifo);
}

int close(int fd) {
  const int failing = names_failing_file(fd);
  if (failing) wait_at_gate();
  const long closed = syscall(SYS_close, fd);
  if (closed != 0) return -1;
  if (failing) {
    errno = EIO;
    return -1;
  }
  return 0;
}
