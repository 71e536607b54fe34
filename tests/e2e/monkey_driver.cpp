// Random clicks and keys for the monkey test, each aimed at the window it is meant for.
// Every event is decided and sent while the X server is grabbed: nothing (the game, the
// window manager) can show, hide or focus a window between the look and the event, so a key
// meant for the main window never reaches "Итог" when a game ends mid-batch.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace {

Display* display = nullptr;
Window root = 0;

// A window may go away at any time (the game ends): its errors are expected.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::string title(Window w)
{
    static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, w, netName, 0, 64, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

Window find(Window w, const std::string& name)
{
    if (title(w) == name)
        return w;
    Window parent = 0, rootReturn = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = find(children[i], name);
    if (children)
        XFree(children);
    return found;
}

bool viewable(Window w)
{
    XWindowAttributes a{};
    return w && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
}

// Whether the keyboard focus lies in `w` or inside it.
bool focused(Window w)
{
    Window f = 0;
    int revert = 0;
    XGetInputFocus(display, &f, &revert);
    while (f && f != PointerRoot && f != root) {
        if (f == w)
            return true;
        Window parent = 0, rootReturn = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, f, &rootReturn, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        f = parent;
    }
    return false;
}

void key(const char* name)
{
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

void click(Window w, int x, int y)
{
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, w, root, x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MAIN_WINDOW SEED EVENTS\n", argv[0]);
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "monkey_driver: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    root = DefaultRootWindow(display);
    const Window main = std::strtoul(argv[1], nullptr, 0);
    std::mt19937 random(std::strtoul(argv[2], nullptr, 0));
    const int events = std::atoi(argv[3]);
    const auto chance = [&] { return std::uniform_real_distribution<>(0, 1)(random); };
    const auto pick = [&](int n) { return std::uniform_int_distribution<>(0, n - 1)(random); };
    // Keys that press a button are never sent to "Итог": "Нет" there ends the program by design.
    static const char* const mainKeys[] = {"4",     "6",   "Return", "space", "Up", "Down",      "Left",
                                           "Right", "Tab", "Escape", "a",     "z",  "BackSpace", "5"};
    static const char* const resultKeys[] = {"4", "6", "Up", "Down", "Left", "Right", "Tab", "a"};

    Window result = 0;
    int intoResult = 0;
    for (int i = 0; i < events; ++i) {
        const bool isClick = chance() < 0.5;
        double r1 = chance(), r2 = chance();
        const double r3 = chance();
        XGrabServer(display);
        if (!result)
            result = find(root, "Итог");
        const bool toResult = viewable(result);
        const Window target = toResult ? result : main;
        if (viewable(target)) {
            intoResult += toResult;
            if (isClick && toResult) {
                // Anywhere in "Итог" but on "Нет".
                while (int(r1 * 218) >= 112 && int(r1 * 218) <= 203 && int(r2 * 75) >= 24 && int(r2 * 75) <= 65)
                    r1 = chance(), r2 = chance();
                click(target, int(r1 * 218), int(r2 * 75));
            } else if (isClick) {
                // The buttons' panel more often than the sea.
                click(target, int(r1 * 597), r3 < 0.5 ? 388 + int(r2 * 40) : int(r2 * 428));
            } else if (focused(target)) {
                key(toResult ? resultKeys[pick(std::size(resultKeys))] : mainKeys[pick(std::size(mainKeys))]);
            }
        }
        XSync(display, False);
        XUngrabServer(display);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("%d\n", intoResult);
    XCloseDisplay(display);
    return 0;
}
