// The network-quality server's configuration document: absolute and relative URLs, and
// every way a document fails to give the test what it needs.

#include "Library/engine/ZovavuNetworkQualityConfiguration.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using Configuration = ZovavuNetworkQualityConfiguration;

// parse() takes the document's own URL and its bytes, and returns either a configuration or the
// text of the problem.
TEST(ZovavuNetworkQualityConfiguration, ResolvesItsURLsAndRefusesWhatTheTestCannotUse)
{
    // Relative URLs resolve against this address: "small" replaces the last segment and gives
    // /nq/small, "/large?size=8M" replaces the whole path. Plain HTTP is accepted here, where the
    // host is the loopback address.
    const QUrl loopback(QStringLiteral("http://127.0.0.1:8080/nq/config"));
    const auto configuration = Configuration::parse(loopback,
        R"({"version":1,"urls":{"small_download_url":"small","large_download_url":"/large?size=8M","upload_url":"https://nq.example.com/slurp"}})");
    ASSERT_TRUE(std::holds_alternative<Configuration>(configuration));
    EXPECT_EQ(std::get<Configuration>(configuration),
        (Configuration { QUrl(QStringLiteral("http://127.0.0.1:8080/nq/small")), QUrl(QStringLiteral("http://127.0.0.1:8080/large?size=8M")),
            QUrl(QStringLiteral("https://nq.example.com/slurp")) }));

    // The refused documents come from an HTTPS address, so that "/s" and "/l" resolve to usable
    // URLs and only the entry under test is at fault.
    const QUrl secure(QStringLiteral("https://nq.example.com/config"));
    // The message names the URL that failed. "<html>" yields none of the three, and the small
    // download URL is the one reported. The oversized document is one byte over the bound and
    // consists of spaces, which is no JSON either, so its message shows that the size is checked
    // first.
    const struct {
        const char* name;
        QByteArray document;
        QString problem;
    } refused[] = {
        { "no JSON", "<html>", QStringLiteral("The configuration has no usable small_download_url.") },
        { "a URL missing", R"({"urls":{"small_download_url":"/s","large_download_url":"/l"}})",
            QStringLiteral("The configuration has no usable upload_url.") },
        { "plain HTTP to another host", R"({"urls":{"small_download_url":"http://nq.example.com/s","large_download_url":"/l","upload_url":"/u"}})",
            QStringLiteral("The configuration has no usable small_download_url.") },
        { "another scheme", R"({"urls":{"small_download_url":"/s","large_download_url":"file:///etc/passwd","upload_url":"/u"}})",
            QStringLiteral("The configuration has no usable large_download_url.") },
        { "a URL that is no text", R"({"urls":{"small_download_url":"/s","large_download_url":"/l","upload_url":7}})",
            QStringLiteral("The configuration has no usable upload_url.") },
        { "larger than any configuration", QByteArray(Configuration::kMaxDocumentBytes + 1, ' '),
            QStringLiteral("The configuration is larger than 1048576 bytes.") },
    };
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.name);
        const auto parsed = Configuration::parse(secure, entry.document);
        // This has to stop the test on a mismatch, because std::get on the other alternative
        // throws.
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_EQ(std::get<QString>(parsed), entry.problem);
    }
}

} // namespace
} // namespace kelvra::test
