// Runs a command and writes its peak resident memory and its reading and writing to a file:
//     bench_peak_run REPORT COMMAND ARGS...
// A child of the benchmark script itself would report the script's own memory: Linux counts
// the peak of the process that forked and exec'd as the child's. This small program forks
// the command instead, so the peak is the command's. REPORT gets "peak BYTES" and the lines
// of /proc/PID/io; the exit status is the command's (127 when it cannot be run).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: bench_peak_run REPORT COMMAND ARGS...\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  // Waited for without reaping first, so that /proc still holds the child's I/O counts.
  siginfo_t info;
  if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) return 127;
  char io[1024] = {};
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(child));
  const int fd = open(path, O_RDONLY);
  ssize_t n = fd >= 0 ? read(fd, io, sizeof io - 1) : 0;
  if (fd >= 0) close(fd);
  if (n < 0) n = 0;
  io[n] = 0;
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  FILE *report = fopen(argv[1], "w");
  if (report) {
    fprintf(report, "peak: %ld\n%s", usage.ru_maxrss * 1024L, io);
    fclose(report);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
