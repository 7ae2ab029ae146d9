/*
 * Holds the secret store to one behaviour over different backends: the real keyring, a keyring
 * that cannot be reached, the in-memory one and a counting one. The first three tests choose the
 * process-wide backend with a static call and only then fetch the shared store, an order they
 * depend on. The last test builds its own store around a backend that counts reads, which shows
 * when an answer came from a read ahead.
 */
#include "Library/storage/SecretStore.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

using namespace kelvra;
using Status = SecretStore::Status;

namespace {

const QString kService = QStringLiteral("com.holvrenta.kelvra.test");

// Takes one item from absent to added, overwritten and removed again. The steps build on each
// other, and the final remove leaves a real keyring as it was.
void exerciseStore(SecretStore& store)
{
    // The current time gives each run a new account name, so the first check holds even if an
    // earlier run ended before its remove.
    const QString account = QStringLiteral("account-%1").arg(QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(store.read(kService, account).status, Status::notFound);
    EXPECT_EQ(store.add(kService, account, "first"), Status::ok);
    // A second add must leave the stored value alone, hence "first" below; only write replaces it.
    EXPECT_EQ(store.add(kService, account, "second"), Status::duplicate);
    const auto stored = store.read(kService, account);
    EXPECT_EQ(stored.status, Status::ok);
    EXPECT_EQ(stored.data, QByteArray("first"));
    // The literal is split because \xff would otherwise take the b of "binary" as another hex
    // digit. The length, 2 + 6 = 8, is given because the leading zero byte would end a C string at
    // once.
    EXPECT_EQ(store.write(kService, account, QByteArray("\x00\xff" "binary", 8)), Status::ok);
    EXPECT_EQ(store.read(kService, account).data, QByteArray("\x00\xff" "binary", 8));
    EXPECT_EQ(store.remove(kService, account), Status::ok);
    EXPECT_EQ(store.read(kService, account).status, Status::notFound);
    EXPECT_TRUE(store.isUsable());
}

} // namespace

TEST(SecretStore, RealKeyringStoresReadsAndRemoves)
{
    // Outside the test session the case is skipped, so it does not write to the user's own
    // keyring.
    if (qEnvironmentVariableIsEmpty("KELVRA_IN_TEST_SESSION")) {
        GTEST_SKIP() << "needs the private keyring of scripts/with-test-session";
    }
    // Held until the test returns, so it covers the whole exercise.
    test::RealKeyringLock keyring;
    SecretStore::useKeychainBackend();
    exerciseStore(SecretStore::shared());
}

TEST(SecretStore, AbsentKeyringIsUnavailableNotAHang)
{
    // No session bus at all: every call must fail fast as unavailable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvra-no-bus");
    // Three calls that each used up these three seconds would take nine, still under the 10000 ms
    // checked below, while a hang would not.
    SecretStore::setTimeout(std::chrono::seconds(3));
    SecretStore::useKeychainBackend();
    QElapsedTimer timer;
    timer.start();
    auto& store = SecretStore::shared();
    EXPECT_EQ(store.read(kService, QStringLiteral("a")).status, Status::unavailable);
    EXPECT_EQ(store.write(kService, QStringLiteral("a"), "x"), Status::unavailable);
    EXPECT_FALSE(store.isUsable());
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(SecretStore, InMemoryBackendBehavesLikeTheKeyringAndCanRefuse)
{
    SecretStore::useInMemoryBackend();
    exerciseStore(SecretStore::shared());
    // With true the backend refuses its calls, which must look just like an unreachable keyring.
    SecretStore::useInMemoryBackend(true);
    EXPECT_EQ(SecretStore::shared().read(kService, QStringLiteral("a")).status, Status::unavailable);
    EXPECT_EQ(SecretStore::shared().add(kService, QStringLiteral("a"), "x"), Status::unavailable);
    EXPECT_FALSE(SecretStore::shared().isUsable());
}

namespace {

// Counts the reads that reach the keyring.
class CountingBackend final : public SecretStore::Backend {
public:
    SecretStore::ReadResult read(const QString& service, const QString& account) override
    {
        // Counted before the lookup, so a read that finds nothing counts too.
        ++reads;
        std::lock_guard lock(m_mutex);
        const auto found = m_items.find({ service, account });
        return found == m_items.end() ? SecretStore::ReadResult { Status::notFound, {} } : SecretStore::ReadResult { Status::ok, found->second };
    }
    Status write(const QString& service, const QString& account, const QByteArray& data) override
    {
        std::lock_guard lock(m_mutex);
        // Inserts or replaces, so a write over an existing item succeeds.
        m_items[{ service, account }] = data;
        return Status::ok;
    }
    Status remove(const QString& service, const QString& account) override
    {
        std::lock_guard lock(m_mutex);
        return m_items.erase({ service, account }) ? Status::ok : Status::notFound;
    }

    std::atomic<int> reads = 0;

private:
    // Guards m_items, so calls may come from several threads; the read counter is atomic and needs
    // no lock.
    std::mutex m_mutex;
    std::map<std::pair<QString, QString>, QByteArray> m_items;
};

} // namespace

TEST(SecretStore, AReadAheadAnswersTheNextReadOfItsItemOnlyUntilTheItemChanges)
{
    auto owned = std::make_unique<CountingBackend>();
    // Taken before the move below; the store then owns the backend, so this reference is good for
    // as long as the store lives.
    CountingBackend& backend = *owned;
    SecretStore store(std::move(owned));
    store.write(kService, QStringLiteral("token"), "first");

    store.readAhead(kService, QStringLiteral("token"));
    // Another item's read leaves the answer for its own item.
    EXPECT_EQ(store.read(kService, QStringLiteral("other")).status, Status::notFound);
    EXPECT_EQ(store.read(kService, QStringLiteral("token")).data, QByteArray("first"));
    // One read was made ahead and one was for "other"; the token's own read did not reach the
    // backend.
    EXPECT_EQ(backend.reads, 2);
    // Taken once: the next read asks the keyring again.
    EXPECT_EQ(store.read(kService, QStringLiteral("token")).data, QByteArray("first"));
    EXPECT_EQ(backend.reads, 3);

    // A change after a read ahead: the next read finds the change, not the earlier answer.
    store.readAhead(kService, QStringLiteral("token"));
    store.write(kService, QStringLiteral("token"), "second");
    EXPECT_EQ(store.read(kService, QStringLiteral("token")).data, QByteArray("second"));
    // The same for a removal: an answer kept from before it would still give "second".
    store.readAhead(kService, QStringLiteral("token"));
    store.remove(kService, QStringLiteral("token"));
    EXPECT_EQ(store.read(kService, QStringLiteral("token")).status, Status::notFound);
}
