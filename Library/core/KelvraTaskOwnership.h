#pragma once
// Records which task may still publish results: begin() makes a new owner, and finish()
// answers true only for the current owner, which it clears.

#include <QUuid>

#include <optional>

namespace kelvra {

class KelvraTaskOwnership {
public:
    QUuid begin()
    {
        m_owner = QUuid::createUuid();
        return *m_owner;
    }
    bool isOwner(const QUuid& owner) const { return m_owner && *m_owner == owner; }
    bool finish(const QUuid& owner)
    {
        if (!isOwner(owner)) {
            return false;
        }
        m_owner.reset();
        return true;
    }
    void clear() { m_owner.reset(); }
    std::optional<QUuid> owner() const { return m_owner; }

private:
    std::optional<QUuid> m_owner;
};

} // namespace kelvra
