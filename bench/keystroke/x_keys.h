#pragma once

// Key presses sent to the X server as a keyboard would (XTest), so a keystroke goes the
// whole way: server, the program's X connection, its keymap, the focused widget.
// Letters the server's keymap lacks (é, â, û...) get a spare keycode, as typing tools do.

#include <QChar>
#include <QHash>

using Display = struct _XDisplay;

namespace bench {

class XKeys {
public:
    XKeys();
    ~XKeys();
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;

    // False when there is no X server or no XTest.
    bool isOpen() const { return m_display && m_fake; }
    // Gives every character of `text` a key of its own, unshifted; call before timing.
    bool prepare(const QString& text);
    void type(QChar c);
    void backspace();

private:
    void click(unsigned keycode);

    Display* m_display = nullptr;
    void* m_xtst = nullptr;
    int (*m_fake)(Display*, unsigned, int, unsigned long) = nullptr;
    QHash<QChar, unsigned> m_codes;
    unsigned m_backspace = 0;
};

} // namespace bench
