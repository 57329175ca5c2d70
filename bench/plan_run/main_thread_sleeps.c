// Preloaded into the measured program: every sleep of its main thread (the thread whose id is
// the process id) appends "<requested ns> <slept ns>" to the file PLAN_RUN_SLEEPS names.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int out = -1;

__attribute__((constructor)) static void open_output(void) {
  const char* path = getenv("PLAN_RUN_SLEEPS");
  if (path != NULL) out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The program's children (the driver host) are not measured.
  unsetenv("LD_PRELOAD");
}

static long long ns_of(const struct timespec* t) { return t->tv_sec * 1000000000LL + t->tv_nsec; }

static void note(long long requested, long long started) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  const int n = snprintf(line, sizeof line, "%lld %lld\n", requested, ns_of(&now) - started);
  if (n > 0) (void)!write(out, line, (size_t)n);
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return ns_of(&t);
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  static int (*real)(const struct timespec*, struct timespec*);
  if (real == NULL)
    real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
  if (out < 0 || gettid() != getpid()) return real(request, remaining);
  const long long started = now_ns();
  const int result = real(request, remaining);
  note(ns_of(request), started);
  return result;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
  if (real == NULL)
    real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(
        RTLD_NEXT, "clock_nanosleep");
  if (out < 0 || gettid() != getpid()) return real(clock, flags, request, remaining);
  const long long started = now_ns();
  const int result = real(clock, flags, request, remaining);
  // An absolute sleep's request is a time, not a length: what it slept stands for both.
  const long long slept_until = flags & TIMER_ABSTIME ? -1 : ns_of(request);
  note(slept_until, started);
  return result;
}
