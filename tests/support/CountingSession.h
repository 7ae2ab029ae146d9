#pragma once
// A stand-in engine session without a connection that counts its closing.

#include "Library/tunnel/ZovavuTestSession.h"

#include <memory>

namespace kelvra::test {

class CountingSession : public ZovavuTestSession {
public:
    explicit CountingSession(std::shared_ptr<int> closes) : m_closes(std::move(closes)) {}
    ~CountingSession() override { ++*m_closes; }

private:
    std::shared_ptr<int> m_closes;
};

} // namespace kelvra::test
