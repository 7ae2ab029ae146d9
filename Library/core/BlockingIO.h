#pragma once
// Runs blocking work (files, SQLite, engine checks) on a worker thread and resumes the
// awaiting coroutine on its own thread with the value, or rethrows the work's exception
// unchanged.

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace kelvra::BlockingIO {

// A pool of our own, so blocking work never starves Qt's global pool.
QThreadPool* pool();

template <typename F>
auto run(F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        std::exception_ptr error = co_await QtConcurrent::run(pool(), [work = std::move(work)]() mutable -> std::exception_ptr {
            try {
                work();
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        });
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        // Shared with the future, which keeps its result until its watcher goes: the value is
        // moved out of it, so a large one is neither copied on the awaiting thread nor left
        // shared there (a shared list would copy itself on its first change).
        const std::shared_ptr<Outcome> outcome = co_await QtConcurrent::run(pool(), [work = std::move(work)]() mutable {
            auto made = std::make_shared<Outcome>();
            try {
                made->value.emplace(work());
            } catch (...) {
                made->error = std::current_exception();
            }
            return made;
        });
        if (outcome->error) {
            std::rethrow_exception(outcome->error);
        }
        co_return std::move(*outcome->value);
    }
}

} // namespace kelvra::BlockingIO
