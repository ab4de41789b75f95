// Xlib's names clash with GoogleTest's, so this is apart from the suites, and
// Xlib is loaded at run time rather than linked.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <string>

#include "support/live_session.h"

namespace live {

// Asks a window to close as a window manager does, by sending it a WM_DELETE_WINDOW client message
// over a display connection opened just for this. False means that the library, one of its
// functions, the display or the send failed. True says only that the message went out, not that
// the window has closed.
bool request_close(const std::string& display_name, const std::string& window) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW);
  if (xlib == nullptr) return false;
  auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
  auto send_event = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
  auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
  if (!open_display || !intern_atom || !send_event || !flush || !close_display) return false;
  Display* display = open_display(display_name.c_str());
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // Decimal digits only: std::stoul reads base 10 here, so "0x1a" would give window 0, and text
  // with no leading number throws.
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window.
  const bool sent = send_event(display, event.xclient.window, False, NoEventMask, &event) != 0;
  flush(display);
  close_display(display);
  return sent;
}

}  // namespace live
