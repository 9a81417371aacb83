#pragma once

// The lines of a sale or purchase, kept as the JSON text they were stored as
// and read on first use: most of a big node's bytes are lines that a list
// never shows, so a load reads each byte once and the lines cost their text
// until someone asks for them. It reads like std::optional<QList<Line>>.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace tindrel {

template <typename Line> class LazyLines {
public:
    using List = QList<Line>;
    using value_type = List; // as std::optional names it, for code written against an optional list
    // Reads the stored text of a whole "productList" array; throws when it cannot.
    using Reader = List (*)(QByteArrayView text);

    LazyLines() = default;
    LazyLines(std::nullopt_t) {}
    LazyLines(List lines)
        : m_state(std::make_shared<State>()) {
        m_state->lines = std::move(lines);
    }
    LazyLines(std::optional<List> lines) {
        if (lines)
            *this = LazyLines(std::move(*lines));
    }

    static LazyLines fromText(QByteArray text, Reader reader) {
        LazyLines lazy;
        lazy.m_state = std::make_shared<State>();
        lazy.m_state->text = std::move(text);
        lazy.m_state->reader = reader;
        return lazy;
    }

    // False when there are no lines, or when the stored lines cannot be read.
    bool has_value() const { return read() != nullptr; }
    explicit operator bool() const { return has_value(); }
    const List& operator*() const { return *read(); }
    const List* operator->() const { return read(); }
    const List& value() const {
        if (!has_value())
            throw std::bad_optional_access();
        return *read();
    }
    List value_or(List fallback) const {
        const List* lines = read();
        return lines ? *lines : std::move(fallback);
    }
    // Changing the lines leaves the stored text behind.
    List& operator*() { return *own(); }
    List* operator->() { return own(); }

    // Stored lines that could not be read: the record shows, its lines do not.
    bool unreadable() const { return m_state && m_state->reader && read() == nullptr; }
    // The stored text of lines that could not be read; empty otherwise.
    QByteArray unreadableText() const { return unreadable() ? m_state->text : QByteArray(); }
    // The stored text while it has not been read yet; empty otherwise. For a
    // quick look (a search over names) that would rather not read every line.
    QByteArrayView storedText() const {
        return m_state && m_state->reader && !m_state->done.load() ? QByteArrayView(m_state->text) : QByteArrayView();
    }
    // True once the stored text has been read (or when the lines were given).
    bool isRead() const { return !m_state || !m_state->reader || m_state->done.load(); }

private:
    struct State {
        QByteArray text;
        Reader reader = nullptr;
        std::optional<List> lines;
        std::once_flag once;
        std::atomic<bool> done = false;
    };

    const List* read() const {
        if (!m_state)
            return nullptr;
        State& state = *m_state;
        if (state.reader) {
            std::call_once(state.once, [&state] {
                try {
                    // The text stays: a figure worked out on another thread may be
                    // reading it (storedText) while the lines are read here.
                    state.lines = state.reader(QByteArrayView(state.text));
                } catch (...) {
                    state.lines.reset(); // the text stays, so a record written back keeps its lines
                }
                state.done = true;
            });
        }
        return state.lines ? &*state.lines : nullptr;
    }

    List* own() {
        const List* current = read();
        if (current && m_state.use_count() == 1 && !m_state->reader)
            return &*m_state->lines;
        auto fresh = std::make_shared<State>();
        fresh->lines = current ? *current : List();
        m_state = std::move(fresh);
        return &*m_state->lines;
    }

    // Shared between copies of a record, so a line list is read once for all.
    std::shared_ptr<State> m_state;
};

} // namespace tindrel
