// first_picture COMMAND [ARGS...]: starts the command and prints the wall-clock
// milliseconds from the start to the first moment any pixel of the X
// screen is not black (the screen must start black: Xvfb -br), then ends the
// command. Prints "n/a" when nothing shows within 30 s or the command ends
// first. The screen is looked at every 2 ms; every other row and column is
// read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace {

bool anything_shows(Display* d, Window root, int width, int height) {
  XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return false;
  bool shows = false;
  for (int y = 0; y < height && !shows; y += 2) {
    for (int x = 0; x < width; x += 2) {
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) {
        shows = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return shows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_picture COMMAND [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_picture: no X display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  if (anything_shows(d, root, width, height)) {
    std::fprintf(stderr, "first_picture: the screen is not black before the start (Xvfb needs -br)\n");
    return 2;
  }
  pid_t child = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::perror("first_picture: cannot start the command");
    return 2;
  }
  double ms = -1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    if (anything_shows(d, root, width, height)) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      child = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (ms >= 0) {
    std::printf("%.1f\n", ms);
  } else {
    std::printf("n/a\n");
  }
  if (child) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  XCloseDisplay(d);
  return ms >= 0 ? 0 : 1;
}
