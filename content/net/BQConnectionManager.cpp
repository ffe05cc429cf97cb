/*
 * Makes sockets and reports the machine's own name, address and network state, while the dial-up
 * calls answer that nothing is there. Starting and stopping only change a flag and some stored
 * figures; the other calls do not test that flag. IsNetworkAvailable and GetLocalAddressText both
 * build on GetLocalAddress, so the address-only switch governs them too. The one reference the
 * manager holds is to the dial listener, and SetDialListener does all the counting for it.
 */
#include "content/net/BQConnectionManager.h"

#include "content/net/BQSocket.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRMessage2.h"
#include "platform/Sockets.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest host name asked of the system.
constexpr size_t kMaxHostName = 255;

}  // namespace

cBQConnectionManager::cBQConnectionManager() : cKRSystemService(kServiceID, kPriority) {}

cBQConnectionManager::~cBQConnectionManager() {
    // Both calls may be repeated harmlessly; the second gives back a listener reference that is
    // still held.
    StopNetwork();
    SetDialListener(nullptr);
}

bool cBQConnectionManager::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIBQConnectionManager::kIID) return KRAnswerInterface<cIBQConnectionManager>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cBQConnectionManager::StartNetwork() {
    // A repeated start keeps the figures of the first one.
    if (mNetworkStarted) return true;
    // The platform's sockets need no start-up: version 2.0 is what is granted.
    mNetworkStarted = true;
    mLastResult = 0;
    mRequestedMajor = 2;
    mRequestedMinor = 0;
    // Asked once per start. GetMaxSockets answers 0 before the first start and keeps this figure
    // after a stop.
    mMaxSockets = platform::SocketLimit();
    return true;
}

bool cBQConnectionManager::StopNetwork() {
    if (!mNetworkStarted) return true;
    mNetworkStarted = false;
    mLastResult = 0;
    return true;
}

bool cBQConnectionManager::GetLocalAddress(char* out, uint32_t size) {
    KR_ASSERT(out && size >= 16);
    out[0] = '\0';
    // No dial-up connection can give the address here.
    if (mRasAddressOnly) return false;
    std::string host;
    if (!platform::LocalHostName(host)) return false;
    if (host.size() > kMaxHostName) host.resize(kMaxHostName);
    std::vector<uint32_t> addresses;
    if (platform::LookupHostIPv4(host, addresses)) {
        std::string dotted = platform::FormatDottedIPv4(addresses.front());
        std::snprintf(out, size, "%s", dotted.c_str());
    }
    // True with empty text means that the host name was found but did not resolve. Callers that
    // need an address must test the text as well, as IsNetworkAvailable does.
    return true;
}

bool cBQConnectionManager::GetLocalAddressText(cKRString& out) {
    char buffer[64];
    if (!GetLocalAddress(buffer, sizeof buffer)) return false;
    out = buffer;
    return true;
}

bool cBQConnectionManager::GetHostName(cKRString& out) {
    std::string host;
    if (!platform::LocalHostName(host)) return false;
    if (host.size() > kMaxHostName) host.resize(kMaxHostName);
    out = std::string_view(host);
    return true;
}

bool cBQConnectionManager::IsNetworkAvailable() {
    // No autodial exists to be switched off around the probe.
    char address[64];
    if (!GetLocalAddress(address, sizeof address) || address[0] == '\0') return false;
    if (std::strncmp(address, "127.", 4) == 0 || std::strncmp(address, "0.", 2) == 0) return false;
    // Opening a socket shows that the system grants one. Nothing is connected, so the answer says
    // nothing about reaching another machine.
    platform::SocketHandle probe = platform::OpenSocket(platform::kFamilyIPv4, platform::kSocketStream, 0);
    if (probe == platform::kNoSocket) return false;
    platform::CloseSocketHandle(probe);
    return true;
}

cIBQSocket* cBQConnectionManager::CreateSocket(int32_t kind) {
    cBQSocket* socket = nullptr;
    if (kind == 1) {
        socket = new cBQDatagramSocket;
    } else if (kind == 2) {
        socket = new cBQStreamSocket;
    } else {
        return nullptr;
    }
    // This reference passes to the caller, who must release it.
    socket->AddRef();
    socket->Init();
    return socket;
}

bool cBQConnectionManager::GetDialParams(const char* entry, cKRString& user, cKRString& password) {
    // Stored dial passwords are never handed out; there is no phone book here anyway.
    user.Clear();
    password.Clear();
    return false;
}

bool cBQConnectionManager::Dial(cIKRMessageTarget2* listener, const char* entry, const char* user,
                                const char* password) {
    return false;  // no dial-up networking on this platform
}

void cBQConnectionManager::SetDialListener(cIKRMessageTarget2* listener) {
    if (listener == mDialListener) return;
    // The new listener is referenced before the old one is released, in case the old one holds the
    // last reference to it.
    if (listener) listener->AddRef();
    if (mDialListener) mDialListener->Release();
    mDialListener = listener;
}

// Drops the listener without sending it a message.
bool cBQConnectionManager::EndDial() {
    bool wasDialing = mDialing;
    mDialing = false;
    SetDialListener(nullptr);
    return wasDialing;
}

bool cBQConnectionManager::DialFinished(bool connected) {
    if (!mDialing) return false;
    if (mDialListener) {
        cKRMessage2* message = new cKRMessage2;
        message->AddRef();
        message->SetType(kMessageDialDone);
        message->SetData1(uint32_t(connected ? 1 : 0));
        // Sent before the listener is dropped and the flag cleared, so IsDialing still answers
        // true inside DoMessage.
        mDialListener->DoMessage(message);
        message->Release();
    }
    SetDialListener(nullptr);
    mDialing = false;
    return true;
}

bool cBQConnectionManager::EnumEntries(char (*names)[32], int32_t* count) {
    // On entry count is the room in names, on return the number of entries found. A count of 3
    // clears 96 bytes and comes back as 0.
    for (int32_t i = 0; names && count && i < *count; ++i) std::memset(names[i], 0, sizeof names[i]);
    if (count) *count = 0;
    return false;  // no phone book
}
