#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

// The task did not finish within its time limit.
class TimeLimitReached : public std::runtime_error
{
public:
    TimeLimitReached()
        : std::runtime_error("time limit reached")
    { }
};

// Time limits of the program's waits for web links, in milliseconds (tests shorten them).
struct WebLimits
{
    static inline int pageMs = 12000; // a web page's link
    static inline int reportMs = 10000; // a medical report's link
};

namespace TimeLimitDetail {

// Tells the waiting side that the task has ended.
class Settled : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr failure;
    void finish()
    {
        done = true;
        Q_EMIT settled();
    }
Q_SIGNALS:
    void settled();
};

template<typename T> struct Outcome
{
    Settled signal;
    std::optional<T> value;
};

template<typename T> QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->signal.failure = std::current_exception();
    }
    outcome->signal.finish();
}

} // namespace TimeLimitDetail

// Runs task and completes with its result or failure when it ends within limitMs; otherwise
// fails with TimeLimitReached at the limit. The task goes on running to its end, and what it
// answers late is dropped.
template<typename T> QCoro::Task<T> withinLimit(QCoro::Task<T> task, int limitMs)
{
    auto outcome = std::make_shared<TimeLimitDetail::Outcome<T>>();
    TimeLimitDetail::runInto<T>(std::move(task), outcome);
    if (!outcome->signal.done) {
        auto settled
            = qCoro(&outcome->signal, &TimeLimitDetail::Settled::settled, std::chrono::milliseconds(limitMs));
        const auto fired = co_await std::move(settled);
        if (!fired && !outcome->signal.done)
            throw TimeLimitReached();
    }
    if (outcome->signal.failure)
        std::rethrow_exception(outcome->signal.failure);
    co_return std::move(*outcome->value);
}
