// Cold start to the window mapped: the program, then a bare Qt Widgets window started
// the same way (same X server, same environment, the same new home folder), in turns; the time runs from the start of
// the process to the X server mapping its first top-level window. Run by hand under Xvfb
// (bench/keystroke/keystroke.sh):
//   bench_cold_start [runs [program [bare window program]]]   (BENCH_SHOT=<folder> saves a picture of the first window)
#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The processor time all threads of `pid` have had so far (ms): on a busy machine the wall
// time also counts waiting for a core.
double cpuMs(pid_t pid) {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (stat >> ns)
                total += ns / 1e6;
        }
        closedir(dir);
    }
    return total;
}

struct Start {
    double wall = -1;
    double cpu = -1;
};

// Milliseconds from the fork to the first top-level window mapped, or -1 after 20 s.
Start startOnce(Display* display, const char* home, const char* program, const char* picture = nullptr) {
    while (XPending(display)) {
        XEvent skipped;
        XNextEvent(display, &skipped);
    }
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home, 1);
        const std::string config = std::string(home) + "/.config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double took = -1;
    double cpu = -1;
    const int fd = ConnectionNumber(display);
    while (took < 0) {
        while (XPending(display) && took < 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                cpu = cpuMs(child);
            }
        }
        if (took >= 0 || Clock::now() - start > std::chrono::seconds(20))
            break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
    }
    if (picture && took >= 0) {
        // The window as the user first sees it, once its first frames are painted.
        usleep(2500000);
        const std::string grab = std::string("import -window root '") + picture + "'";
        if (std::system(grab.c_str()) != 0)
            std::fprintf(stderr, "no picture taken\n");
    }
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(20000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return {took, cpu};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* program = argc > 2 ? argv[2] : APP_PROGRAM;
    const char* bareProgram = argc > 3 ? argv[3] : BARE_PROGRAM;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "needs an X server (run under Xvfb)\n");
        return 2;
    }
    // One home folder for every start, made here: its caches (fonts) are as warm as a
    // user's after the first start, which is not counted.
    char home[] = "/tmp/cold_start_XXXXXX";
    if (!mkdtemp(home))
        return 1;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    // One start of each first, not counted: the files are in the page cache for both.
    // BENCH_SHOT=<folder>: a picture of the program's first window from that start.
    const char* shots = std::getenv("BENCH_SHOT");
    const std::string picture = shots ? std::string(shots) + "/sign_in.png" : std::string();
    startOnce(display, home, program, shots ? picture.c_str() : nullptr);
    startOnce(display, home, bareProgram);
    std::vector<double> app;
    std::vector<double> bare;
    std::vector<double> appCpu;
    std::vector<double> bareCpu;
    for (int i = 0; i < runs; ++i) {
        const Start a = startOnce(display, home, program);
        const Start b = startOnce(display, home, bareProgram);
        app.push_back(a.wall);
        appCpu.push_back(a.cpu);
        bare.push_back(b.wall);
        bareCpu.push_back(b.cpu);
        std::printf("run %d: program %.1f ms (CPU %.1f ms), bare Qt window %.1f ms (CPU %.1f ms)\n", i + 1, a.wall,
                    a.cpu, b.wall, b.cpu);
    }
    const double a = median(app);
    const double b = median(bare);
    std::printf("cold start to the window mapped, median of %d: program %.1f ms, bare Qt window %.1f ms, "
                "ratio %.2f (goal at most 2)\n",
                runs, a, b, a / b);
    std::printf("processor time to the window mapped, median: program %.1f ms, bare Qt window %.1f ms, ratio %.2f\n",
                median(appCpu), median(bareCpu), median(appCpu) / median(bareCpu));
    XCloseDisplay(display);
    const std::string cleanup = std::string("rm -rf '") + home + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", home);
    return 0;
}
