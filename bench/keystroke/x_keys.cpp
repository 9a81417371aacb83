/*
 * Opens its own connection to the X server and presses keys through a function looked up at run
 * time. prepare() fills the character-to-keycode table that type() reads, while backspace() uses
 * the keycode found on construction. Both go through click(), which calls the looked-up pointer
 * directly, so isOpen() must be true first.
 */
#include "x_keys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <vector>

namespace bench {

XKeys::XKeys() {
    m_display = XOpenDisplay(nullptr);
    // Only the library is on the machine, not its headers: the one call is looked up.
    m_xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (m_xtst)
        m_fake = reinterpret_cast<int (*)(Display*, unsigned, int, unsigned long)>(dlsym(m_xtst, "XTestFakeKeyEvent"));
    if (m_display)
        m_backspace = XKeysymToKeycode(m_display, XK_BackSpace);
}

XKeys::~XKeys() {
    if (m_display)
        XCloseDisplay(m_display);
    if (m_xtst)
        dlclose(m_xtst);
}

bool XKeys::prepare(const QString& text) {
    if (!isOpen())
        return false;
    int low = 0;
    int high = 0;
    XDisplayKeycodes(m_display, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(m_display, KeyCode(low), high - low + 1, &perCode);
    std::vector<bool> free(size_t(high - low + 1));
    for (int code = low; code <= high; ++code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        free[size_t(code - low)] = empty;
    }
    for (QChar c : text) {
        // A repeated letter keeps the keycode it already has.
        if (m_codes.contains(c))
            continue;
        // Latin-1 characters have the keysym of their code.
        const KeySym sym = c.unicode() < 0x100 ? KeySym(c.unicode()) : KeySym(0x1000000 + c.unicode());
        unsigned found = 0;
        for (int code = low; code <= high && !found; ++code) {
            // Only the first keysym of each row counts, the one typed without Shift. With low 8
            // and perCode 7, keycode 10 starts at index 14.
            if (map[(code - low) * perCode] == sym)
                found = unsigned(code);
        }
        if (!found) {
            for (int code = high; code >= low && !found; --code) {
                if (free[size_t(code - low)]) {
                    // Marked as taken, so the next missing character gets another keycode.
                    free[size_t(code - low)] = false;
                    KeySym syms[2] = {sym, sym};
                    XChangeKeyboardMapping(m_display, code, 2, syms, 1);
                    found = unsigned(code);
                }
            }
        }
        if (!found) {
            XFree(map);
            return false;
        }
        m_codes.insert(c, found);
    }
    XFree(map);
    // Waits until the server has handled the new mappings, so no key is pressed before them.
    XSync(m_display, False);
    return true;
}

void XKeys::click(unsigned keycode) {
    m_fake(m_display, keycode, True, 0);
    m_fake(m_display, keycode, False, 0);
    // Sends both buffered events now, without waiting for a reply.
    XFlush(m_display);
}

void XKeys::type(QChar c) {
    click(m_codes.value(c));
}

void XKeys::backspace() {
    click(m_backspace);
}

} // namespace bench
