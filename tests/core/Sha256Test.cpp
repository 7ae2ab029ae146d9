#include "Library/core/Sha256.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(Sha256::hex(""), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(Sha256::hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Sha256::hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        QStringLiteral("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"));
}

// Every tail length (one and two padding blocks, the 55/56 and 63/64 edges), several full
// blocks, and data that does not start on an aligned address.
TEST(Sha256, AgreesWithQtForEveryTailLength)
{
    QRandomGenerator random(25);
    QByteArray bytes(70'001, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    for (qsizetype length : { 0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 70'000 }) {
        for (qsizetype offset : { 0, 1 }) {
            SCOPED_TRACE(testing::Message() << "length " << length << " offset " << offset);
            const QByteArrayView data(bytes.constData() + offset, length);
            EXPECT_EQ(Sha256::digest(data), QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        }
    }
}

} // namespace
} // namespace kelvra
