// The window's X error handler: a request naming a window that is gone is reported and the program goes
// on, where Xlib's own handler would end it. Needs an X display (tests/smoke/x11_errors.sh starts one).
#include "platform/sdl/x11.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
// After GoogleTest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/Xlib.h>

namespace {

TEST(X11Errors, ARequestForAWindowThatIsGoneIsReportedAndTheProgramGoesOn) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    x11ReportErrors();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // What SDL's wake-up of its event wait does, to a window closed meanwhile.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    testing::internal::CaptureStderr();
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("kor: X error, ignored: BadWindow"), std::string::npos) << reported;
    // The connection still works.
    EXPECT_GT(XPending(display), -1);
    XCloseDisplay(display);
}

} // namespace
