// The socket layer's texts: dotted addresses in, status and error texts out.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platformExpectations.h"
#include "transport/wil.h"

namespace {

struct DottedCase {
    const char* text;
    std::uint32_t address;
};

TEST(WilDottedToAddress, AcceptsOnlyFourDecimalNumbersUpTo255) {
    const DottedCase cases[] = {
        {"1.2.3.4", 0x01020304u},
        {"127.0.0.1", 0x7F000001u},
        {"192.168.10.250", 0xC0A80AFAu},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"0.0.0.0", 0u},
        {"10.0.0.0", 0x0A000000u},
        {"256.0.0.1", 0u},
        {"1.2.3.256", 0u},
        {"1.2.3.1000", 0u},
        {"4294967297.0.0.1", 0u},
        {"1.2.3", 0u},
        {"1.2.3.4.5", 0u},
        {"1.2.3.4.", 0u},
        {"1..3.4", 0u},
        {".1.2.3", 0u},
        {"1.2.3.4:80", 0u},
        {" 1.2.3.4", 0u},
        {"1.2.3.4 ", 0u},
        {"1.2. 3.4", 0u},
        {"", 0u},
        {"a.b.c.d", 0u},
        {"localhost", 0u},
        {"-1.2.3.4", 0u},
        {"+1.2.3.4", 0u},
        {"0x7f.0.0.1", 0u},
        {"2130706433", 0u},
        // A leading zero means octal to inet_addr ("010" is 8): refused rather
        // than guessed, so no mistyped address reaches some other host.
        {"010.0.0.1", 0u},
        {"1.02.3.4", 0u},
        {"1.2.3.00", 0u},
    };
    for (const DottedCase& entry : cases) {
        // The quotes make leading and trailing spaces visible in a failure message.
        SCOPED_TRACE(std::string("\"") + entry.text + "\"");
        EXPECT_EQ(kovra::wilDottedToAddress(entry.text), entry.address);
    }
    EXPECT_EQ(kovra::wilDottedToAddress(nullptr), 0u);
}

struct StatusCase {
    int status;
    const char* text;  // "" for a status without text
};

TEST(WilStatusText, GivesEachStatusItsText) {
    // Only the small negative numbers are statuses. Winsock numbers such as 10061 have no text
    // here in either sign; they belong to wilErrorText.
    const StatusCase cases[] = {
        {0, "Cannot comply"},
        {-1, "Socket has been closed."},
        {-2, ""},
        {-3, ""},
        {-4, "WINSOCK is currently blocking."},
        {-5, "Bad status flag passed to wilStatus."},
        {-6, "Bad dotted decimal address."},
        {-7, ""},
        {-8, "Socket timed out."},
        {-9, "No available sockaddr structures."},
        {-10, "No such protocol."},
        {-11, "No such service."},
        {-12, "No host name."},
        {-13, ""},
        {-14, ""},
        {-15, ""},
        {-16, ""},
        {1, ""},
        {-10061, ""},
        {10061, ""},
    };
    for (const StatusCase& entry : cases) {
        SCOPED_TRACE(entry.status);
        char buffer[1024];
        std::memset(buffer, '#', sizeof buffer);
        // The maximum does not count the terminator, so 1023 fills a buffer of 1024. A status
        // without text still gets an empty string written, and the result 0 tells the caller so.
        const int result = kovra::wilStatusText(entry.status, buffer, 1023);
        EXPECT_STREQ(buffer, entry.text);
        EXPECT_EQ(result, entry.text[0] != '\0' ? 1 : 0);
    }
}

TEST(WilStatusText, CutsToMaxCharactersAndTerminates) {
    struct CutCase {
        int max;
        const char* text;
    };
    // "Socket has been closed." has 23 characters, so 23 keeps it whole and 22 loses the full
    // stop. A negative maximum acts like 0.
    const CutCase cases[] = {
        {6, "Socket"}, {0, ""}, {-3, ""}, {23, "Socket has been closed."}, {22, "Socket has been closed"},
    };
    for (const CutCase& entry : cases) {
        SCOPED_TRACE(entry.max);
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        // The result says that the status has a text, not that it fitted: it is 1 even when
        // nothing but the terminator was written.
        EXPECT_EQ(kovra::wilStatusText(-1, buffer, entry.max), 1);
        EXPECT_STREQ(buffer, entry.text);
        // Nothing beyond max + 1 characters is written.
        const std::size_t used = std::strlen(entry.text) + 1;
        // For a maximum of 6 the terminator is at index 6, so index 7 must still hold the filler.
        EXPECT_EQ(buffer[used], '#');
    }
    EXPECT_EQ(kovra::wilStatusText(-1, nullptr, 10), 0);
}

struct ErrorTextCase {
    int winsock;
    int errnoValue;
};

TEST(WilErrorText, IsTheSystemTextOfTheUnderlyingError) {
    const ErrorTextCase cases[] = {
        {10061, ECONNREFUSED},
        {10054, ECONNRESET},
        {10053, ECONNABORTED},
        {10060, ETIMEDOUT},
        {10049, EADDRNOTAVAIL},
        {10009, EBADF},
        {10004, EINTR},
        {10035, EAGAIN},
        {10057, ENOTCONN},
        {10065, EHOSTUNREACH},
        // A number without a Winsock meaning is an errno as it stands.
        {ENOENT, ENOENT},
    };
    for (const ErrorTextCase& entry : cases) {
        SCOPED_TRACE(entry.winsock);
        char buffer[256];
        const int length = kovra::wilErrorText(entry.winsock, buffer, sizeof buffer);
        // The expected text comes from a helper given both numbers, so the test itself does not
        // fix the wording.
        EXPECT_EQ(std::string(buffer), kovratest::expectedWinsockText(entry.winsock, entry.errnoValue));
        EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
    }
}

TEST(WilErrorText, StaysInsideTheBuffer) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Here the size includes the terminator, unlike the maximum of wilStatusText: 5 bytes hold 4
    // characters, and the result counts those 4.
    EXPECT_EQ(kovra::wilErrorText(10061, buffer, 5), 4);
    EXPECT_EQ(std::string(buffer), kovratest::expectedWinsockText(10061, ECONNREFUSED).substr(0, 4));
    EXPECT_EQ(buffer[5], '#');

    std::memset(buffer, '#', sizeof buffer);
    // One byte has room for the terminator only. With size 0 or a null buffer the result is also
    // 0.
    EXPECT_EQ(kovra::wilErrorText(10061, buffer, 1), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    EXPECT_EQ(kovra::wilErrorText(10061, buffer, 0), 0);
    EXPECT_EQ(buffer[1], '#');
    EXPECT_EQ(kovra::wilErrorText(10061, nullptr, 8), 0);
}

TEST(WilErrorText, NoErrorHasNoText) {
    char buffer[16] = "stale";
    EXPECT_EQ(kovra::wilErrorText(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    // Filled again because the call before emptied it; otherwise the second check would pass even
    // if nothing were written.
    std::strcpy(buffer, "stale");
    // Numbers below zero are treated like "no error", so a negated connect result must be made
    // positive before it is passed in.
    EXPECT_EQ(kovra::wilErrorText(-5, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
