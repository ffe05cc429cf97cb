/*
 * Maps Windows socket error numbers to a small index and an English text through one constant
 * table. Both static lookups use the same linear search and replace a miss with a fallback, so a
 * caller gets an index and a non-null text for any number. An error object keeps the number and
 * its index together; the text is looked up from the number when the error is formatted.
 */
#include "content/net/IBQSocket.h"

namespace {

struct ErrorEntry {
    int32_t code;
    // Not the array position: the first entry has index 2, because 1 is kept for codes that are
    // not listed.
    int32_t index;
    const char* text;
};

// The entries are not fully sorted by code: 10101 stands before 10091, so a binary search by code
// could miss entries. The indexes run without gaps from 2 to 52, and each code occurs once.
const ErrorEntry kErrors[] = {
    {10004, 2, "(WSAEINTR): Interrupted system call"},
    {10009, 3, "(WSAEBADF): Bad file number"},
    {10013, 4, "(WSAEACCES): Permission denied"},
    {10014, 5, "(WSAEFAULT): Invalid parameter passed, or address is bad."},
    {10022, 6, "(WSAEINVAL): Invalid parameter passed"},
    {10024, 7, "(WSAEMFILE): Too many open files"},
    {10035, 8, "(WSAEWOULDBLOCK): Operation would block"},
    {10036, 9, "(WSAEINPROGRESS): Operation is now in progress"},
    {10037, 10, "(WSAEALREADY): Operation is already in progress"},
    {10038, 11, "(WSAENOTSOCK): Socket operation on non-socket"},
    {10039, 12, "(WSAEDESTADDRREQ): Destination address required"},
    {10040, 13, "(WSAEMSGSIZE): Message is too long"},
    {10041, 14, "(WSAEPROTOTYPE): The protocol is of the wrong type for the socket"},
    {10042, 15, "(WSAENOPROTOOPT): The requested protocol is not available"},
    {10043, 16, "(WSAEPROTONOSUPPORT): The requested protocol is not supported"},
    {10044, 17, "(WSAESOCKTNOSUPPORT): The specified socket type is not supported"},
    {10045, 18, "(WSAEOPNOTSUPP): The specified operation is not supported"},
    {10046, 19, "(WSAEPFNOSUPPORT): The specified protocol family is not supported"},
    {10047, 20, "(WSAEAFNOSUPPORT): The specified address family is not supported"},
    {10048, 21, "(WSAEADDRINUSE): The specified address is already in use"},
    {10049, 22, "(WSAEADDRNOTAVAIL): The requested address is unassignable"},
    {10050, 23, "(WSAENETDOWN): The network appears to be down"},
    {10051, 24, "(WSAENETUNREACH): The network is unreachable"},
    {10052, 25, "(WSAENETRESET): The network dropped the connection on reset"},
    {10053, 26, "(WSAECONNABORTED): Software caused a connection abort"},
    {10054, 27, "(WSAECONNRESET): Connection was reset by peer"},
    {10055, 28, "(WSAENOBUFS): Out of buffer space"},
    {10056, 29, "(WSAEISCONN): Socket is already connected"},
    {10057, 30, "(WSAENOTCONN): Socket is not presently connected"},
    {10058, 31, "(WSAESHUTDOWN): Can't send data because socket is shut down"},
    {10059, 32, "(WSAETOOMANYREFS): Too many references, unable to splice"},
    {10060, 33, "(WSAETIMEDOUT): The connection timed out"},
    {10061, 34, "(WSAECONNREFUSED): The connection was refused"},
    {10062, 35, "(WSAELOOP): Too many symbolic link levels"},
    {10063, 36, "(WSAENAMETOOLONG): File name is too long"},
    {10064, 37, "(WSAEHOSTDOWN): The host appears to be down"},
    {10065, 38, "(WSAEHOSTUNREACH): The host is unreachable"},
    {10066, 39, "(WSAENOTEMPTY): The directory is not empty"},
    {10067, 40, "(WSAEPROCLIM): There are too many processes"},
    {10068, 41, "(WSAEUSERS): There are too many users"},
    {10069, 42, "(WSAEDQUOT): The disk quota is exceeded"},
    {10070, 43, "(WSAESTALE): Bad NFS file handle"},
    {10071, 44, "(WSAEREMOTE): There are too many levels of remote in the path"},
    {10101, 45, "(WSAEDISCO): Disconnect"},
    {10091, 46, "(WSASYSNOTREADY): Network sub-system is not ready or unusable"},
    {10092, 47, "(WSAVERNOTSUPPORTED): The requested version is not supported"},
    {10093, 48, "(WSANOTINITIALISED): Socket system is not initialized"},
    {11001, 49, "(WSAHOST_NOT_FOUND): The host was not found"},
    {11002, 50, "(WSATRY_AGAIN): Non-authoritative host not found"},
    {11003, 51, "(WSANO_RECOVERY): Non-recoverable error"},
    {11004, 52, "(WSANO_DATA): No information of the requested type was available"},
};

// Also the index of code 0, which is not in the table, so a cleared error and an unlisted one
// share it; GetCode tells them apart.
constexpr int32_t kUnknownIndex = 1;
constexpr const char* kUnknownText = "(?]: Unknown error or no error";

// Returns a pointer into the constant table, or null when the code is not listed.
const ErrorEntry* Find(int32_t code) {
    for (const ErrorEntry& entry : kErrors)
        if (entry.code == code) return &entry;
    return nullptr;
}

}  // namespace

int32_t cBQSocketError::IndexOf(int32_t code) {
    const ErrorEntry* entry = Find(code);
    return entry ? entry->index : kUnknownIndex;
}

const char* cBQSocketError::TextOf(int32_t code) {
    const ErrorEntry* entry = Find(code);
    return entry ? entry->text : kUnknownText;
}

// Sets both fields, so that the index belongs to the stored code: Set(10054) stores 10054 and 27.
void cBQSocketError::Set(int32_t code) {
    mCode = code;
    mIndex = IndexOf(code);
}

void cBQSocketError::Format(cKRString& out) const {
    // The number is printed even when the table does not list it, so it is not lost. 10060 gives
    // "Winsock error 10060 (WSAETIMEDOUT): The connection timed out".
    out.Sprintf("Winsock error %d %s", mCode, TextOf(mCode));
}
