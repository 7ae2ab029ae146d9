#pragma once
// The awaitable forms of Preference<T>; included at the end of SharedPreferences.h.

#include "Library/core/BlockingIO.h"

namespace kelvra {

template <typename T>
QCoro::Task<T> Preference<T>::getAsync() const
{
    Preference<T> self = *this;
    co_return co_await BlockingIO::run([self] { return self.get(); });
}

template <typename T>
QCoro::Task<void> Preference<T>::setAsync(T value) const
{
    Preference<T> self = *this;
    co_await BlockingIO::run([self, value] { self.set(value); });
}

} // namespace kelvra
