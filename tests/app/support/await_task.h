#pragma once

#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

// Runs a task to its end on a nested event loop and hands back its result or
// rethrows its exception (QCoro::waitFor would wait forever on an exception).
template <typename T> T awaitTask(QCoro::Task<T> task) {
    constexpr bool isVoid = std::is_void_v<T>;
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<isVoid, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (isVoid)
                co_await task;
            else
                result.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!isVoid)
        return std::move(*result);
}
