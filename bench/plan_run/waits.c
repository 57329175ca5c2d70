// Preloaded into the measured program. Appends to the file PLAN_RUN_WAITS one line per
//   sleep of any thread:                          "S <tid> <name> <requested ns> <start> <end>"
//   join of a renderer thread by the main thread: "J <tid> <name> 0 <start> <end>"
// with CLOCK_MONOTONIC times in ns and the sleeping or joined thread's name (an absolute sleep's
// request is -1). The main thread is the one whose id is the process id; the session's start
// and stop run on it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int out = -1;

__attribute__((constructor)) static void open_output(void) {
  const char* path = getenv("PLAN_RUN_WAITS");
  if (path != NULL) out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The program's children (the driver host) are not measured.
  unsetenv("LD_PRELOAD");
}

static long long ns_of(const struct timespec* t) { return t->tv_sec * 1000000000LL + t->tv_nsec; }

static const char* own_name(void) {
  static __thread char name[16];
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == 0) return "-";
  return name;
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return ns_of(&t);
}

// One write per line: O_APPEND keeps the lines of concurrent threads whole.
static void note(char kind, const char* name, long long requested, long long started) {
  char line[128];
  const int n = snprintf(line, sizeof line, "%c %d %s %lld %lld %lld\n", kind, gettid(), name,
                         requested, started, now_ns());
  if (n > 0) (void)!write(out, line, (size_t)n);
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  static int (*real)(const struct timespec*, struct timespec*);
  if (real == NULL)
    real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
  if (out < 0) return real(request, remaining);
  const long long started = now_ns();
  const int result = real(request, remaining);
  note('S', own_name(), ns_of(request), started);
  return result;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
  if (real == NULL)
    real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(
        RTLD_NEXT, "clock_nanosleep");
  if (out < 0) return real(clock, flags, request, remaining);
  const long long started = now_ns();
  const int result = real(clock, flags, request, remaining);
  note('S', own_name(), flags & TIMER_ABSTIME ? -1 : ns_of(request), started);
  return result;
}

int pthread_join(pthread_t thread, void** value) {
  static int (*real)(pthread_t, void**);
  if (real == NULL) real = (int (*)(pthread_t, void**))dlsym(RTLD_NEXT, "pthread_join");
  char name[16];
  if (out < 0 || gettid() != getpid() || pthread_getname_np(thread, name, sizeof name) != 0 ||
      strcmp(name, "vorn-renderer") != 0)
    return real(thread, value);
  const long long started = now_ns();
  const int result = real(thread, value);
  note('J', name, 0, started);
  return result;
}
