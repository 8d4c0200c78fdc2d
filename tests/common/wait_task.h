#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoroTask>

// Waits for a task in a nested event loop and passes its failure on to the caller.
// (QCoro::waitFor never returns when the task it waits for throws.)
template<typename T> T waitTask(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> inner, std::exception_ptr &error) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> inner, std::optional<T> &value,
                          std::exception_ptr &error) -> QCoro::Task<void> {
            try {
                value = co_await std::move(inner);
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), result, failure));
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}
