// Cold start to first painted frame, seen from the X server: start the program,
// find its large top-level window, and stop the clock when the window's pixels
// first stop being one uniform colour. Then sum the resident memory of the
// program and its children (web processes) with the page shown, and end it.
//
//   vemra-bench-startup <runs> <settle ms> -- <program> [args...]
// prints one line per run: "<ms to first paint> <PSS KiB> <CPU ms of the tree at first paint>"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Window find_window(Display* d) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput &&
        a.width >= 900 && a.height >= 500)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

bool painted(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return false;
  XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return false;
  const unsigned long first = XGetPixel(img, 0, 0);
  bool varied = false;
  for (int y = 0; y < a.height && !varied; y += 2)
    for (int x = 0; x < a.width; x += 2)
      if (XGetPixel(img, x, y) != first) {
        varied = true;
        break;
      }
  XDestroyImage(img);
  return varied;
}

// `root` and all its descendants (the web, network and other helper processes).
std::set<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream status("/proc/" + std::string(e->d_name) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("PPid:", 0) == 0) parent[pid] = static_cast<pid_t>(std::atol(line.c_str() + 5));
  }
  closedir(proc);
  std::set<pid_t> tree = {root};
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, pp] : parent)
      if (tree.count(pp) && tree.insert(pid).second) grew = true;
  }
  return tree;
}

// Proportional set size (KiB) of the tree: shared libraries are split between
// the processes instead of counted in each.
long tree_pss(pid_t root) {
  long total = 0;
  for (pid_t p : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(p) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
      if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
  }
  return total;
}

// CPU time (ms, user and system) the tree has used so far: unlike wall time it
// hardly changes with the load of a shared machine.
double tree_cpu_ms(pid_t root) {
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  for (pid_t p : process_tree(root)) {
    std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;  // fields 14 and 15
    total += static_cast<double>(utime + stime) * tick_ms;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: vemra-bench-startup <runs> <settle ms> -- program [args...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int settle_ms = std::atoi(argv[2]);
  // Windows come and go while we look at them; a vanished one is simply skipped.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  for (int run = 0; run < runs; ++run) {
    while (find_window(d)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the watcher
      execvp(argv[4], argv + 4);
      _exit(127);
    }
    double ms = -1, cpu = -1;
    while (Clock::now() - start < std::chrono::seconds(60)) {
      if (waitpid(child, nullptr, WNOHANG) == child) break;
      if (Window w = find_window(d); w && painted(d, w)) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        cpu = tree_cpu_ms(child);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    const long pss = tree_pss(child);
    kill(-child, SIGTERM);
    for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::printf("%.1f %ld %.0f\n", ms, pss, cpu);
    std::fflush(stdout);
    if (ms < 0) return 1;
  }
  XCloseDisplay(d);
  return 0;
}
