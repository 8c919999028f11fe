// errno values and their Winsock numbers, so that a host sees the same error
// codes on every platform (a refused connection is 10061 everywhere).
#include <cerrno>
#include <cstddef>

#include "platform/systemError.h"
#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra::posix {

namespace {

struct ErrnoWinsock {
    int errnoValue;
    int winsock;
};

// Where two errno values share a Winsock number, the first row is the one whose
// text describes that number best: the reverse lookup takes the first match.
constexpr ErrnoWinsock errnoWinsockTable[] = {
    {EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},       {EWOULDBLOCK, 10035},     {EAGAIN, 10035},
    {EINPROGRESS, 10036},   {EALREADY, 10037},     {ENOTSOCK, 10038},        {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},         {ENOMEM, 10055},
    {EISCONN, 10056},       {ENOTCONN, 10057},     {ESHUTDOWN, 10058},       {EPIPE, 10058},
    {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},  {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};

}  // namespace

int winsockFromErrno(int errnoValue) {
    for (const ErrnoWinsock& row : errnoWinsockTable)
        if (row.errnoValue == errnoValue) return row.winsock;
    return errnoValue;
}

int errnoFromWinsock(int winsockNumber) {
    for (const ErrnoWinsock& row : errnoWinsockTable)
        if (row.winsock == winsockNumber) return row.errnoValue;
    return winsockNumber;
}

}  // namespace kovra::posix

namespace kovra {

int wilErrorText(int winsockNumber, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return 0;
    buffer[0] = '\0';
    if (winsockNumber <= 0) return 0;
    const std::size_t length =
        platform::systemErrorText(posix::errnoFromWinsock(winsockNumber), buffer, static_cast<std::size_t>(size));
    return static_cast<int>(length);
}

}  // namespace kovra
