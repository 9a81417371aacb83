#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace tindrel {

// The state of a value that loads asynchronously: loading, data or error.
// While a reload runs, and after a reload failed, the data of the last load
// stays readable through latestValue(), so a screen can keep its list shown.
template <typename T> class AsyncValue {
public:
    enum class State { Loading, Data, Error };

    AsyncValue() = default; // loading, nothing loaded before

    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v.m_value = std::move(previous);
        return v;
    }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.m_state = State::Data;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error, QString message, std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v.m_state = State::Error;
        v.m_error = std::move(error);
        v.m_message = std::move(message);
        v.m_value = std::move(previous);
        return v;
    }

    State state() const { return m_state; }
    bool isLoading() const { return m_state == State::Loading; }
    bool hasData() const { return m_state == State::Data; }
    bool hasError() const { return m_state == State::Error; }
    // Loading again with the data of an earlier load still at hand.
    bool isRefreshing() const { return m_state == State::Loading && m_value.has_value(); }

    // The loaded value; nullptr unless the state is data.
    const T* value() const { return m_state == State::Data ? &*m_value : nullptr; }
    // The data of the last load that succeeded, whatever the state; nullptr when none.
    const T* latestValue() const { return m_value ? &*m_value : nullptr; }
    // The value, or `fallback` unless the state is data.
    T valueOr(T fallback) const { return m_state == State::Data ? *m_value : std::move(fallback); }

    // The failure of an error state (rethrow it to inspect its type).
    std::exception_ptr error() const { return m_error; }
    // Its text, for logs and developers; never shown as is to people, never a URL.
    QString errorMessage() const { return m_message; }

private:
    State m_state = State::Loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    QString m_message;
};

} // namespace tindrel
