// Another X client for the shortcut tests, plain xcb.
//   x11-client-helper grab <modifier mask> <key symbol>  grabs the combination on the root window, prints
//       "grabbed" or "refused", and holds it until its standard input closes.
//   x11-client-helper window  maps a window, gives it the input focus, prints "window <id>" and then
//       "press <key symbol> <state>" for every key press the window receives (like xev).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

int grab(xcb_connection_t* c, xcb_window_t root, unsigned mask, unsigned keySym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keySym);
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        std::printf("nokey\n");
        return 2;
    }
    xcb_generic_error_t* error = xcb_request_check(c,
        xcb_grab_key_checked(c, 0, root, uint16_t(mask), codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::printf(error ? "refused\n" : "grabbed\n");
    std::fflush(stdout);
    std::free(error);
    std::free(codes);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) { }
    xcb_key_symbols_free(symbols);
    return 0;
}

int window(xcb_connection_t* c, xcb_screen_t* screen)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = { screen->white_pixel,
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 200, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, w);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_MAP_NOTIFY) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
            // Round trip: the focus is set before the test hears of the window.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::printf("window %u\n", w);
        } else if (type == XCB_KEY_PRESS) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            std::printf("press 0x%x %u\n", unsigned(xcb_key_symbols_get_keysym(symbols, key->detail, 0)),
                unsigned(key->state));
        }
        std::fflush(stdout);
        std::free(event);
    }
    xcb_key_symbols_free(symbols);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 69;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    int status = 64;
    if (std::strcmp(argv[1], "grab") == 0 && argc == 4)
        status = grab(c, screen->root, unsigned(std::stoul(argv[2], nullptr, 0)),
            unsigned(std::stoul(argv[3], nullptr, 0)));
    else if (std::strcmp(argv[1], "window") == 0)
        status = window(c, screen);
    xcb_disconnect(c);
    return status;
}
