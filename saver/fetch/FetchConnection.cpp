/*
 * Carries one TCP connection over a non-blocking socket, so that a stop request or a silent peer
 * can end it. open() comes first, then connect(), then send() and receive(). These three do their
 * waiting in wait(), which returns why it ended, and they pass anything but ok straight to the
 * caller. They share headwayAt_, the time of the last progress, from which the stall limit is
 * measured.
 */
#include "saver/fetch/FetchConnection.h"

#include <cstring>
#include <utility>

namespace {

// The longest a socket call waits before the connection asks again whether it was stopped.
constexpr long sliceMs = 100;

}  // namespace

FetchConnection::FetchConnection(std::function<bool()> stopped, std::uint32_t stallLimitMs)
    : stopped_(std::move(stopped)), stallLimitMs_(stallLimitMs) {}

FetchConnection::~FetchConnection() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

bool FetchConnection::open() {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return false;
    u_long nonBlocking = 1;
    // If this fails, the socket stays in socket_ and the destructor closes it.
    return ioctlsocket(socket_, FIONBIO, &nonBlocking) != SOCKET_ERROR;
}

void FetchConnection::madeHeadway() { headwayAt_ = GetTickCount(); }

FetchConnection::End FetchConnection::wait(Wait what) {
    for (;;) {
        if (stopped_()) return End::stopped;
        // The limit counts from the last progress, not from the start: with a limit of 30000, a
        // transfer that moves some bytes every 20 seconds goes on.
        if (GetTickCount() - headwayAt_ >= stallLimitMs_) return End::stalled;
        // select() overwrites the sets it is given, so they are built anew on every turn.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(socket_, &ready);
        // A connection that fails shows in the exception set.
        fd_set failed;
        FD_ZERO(&failed);
        FD_SET(socket_, &failed);
        // The second field is in microseconds: 100 * 1000 makes a tenth of a second.
        timeval slice = {0, sliceMs * 1000};
        const bool reading = what == Wait::readable;
        const int n = select(0, reading ? &ready : nullptr, reading ? nullptr : &ready,
                             what == Wait::connected ? &failed : nullptr, &slice);
        if (n == SOCKET_ERROR) return End::failed;
        if (n == 0) continue;
        if (what == Wait::connected && FD_ISSET(socket_, &failed)) return End::failed;
        return End::ok;
    }
}

FetchConnection::End FetchConnection::connect(const in_addr& address, int port) {
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    peer.sin_addr = address;
    // Starts the stall clock, which wait() reads.
    madeHeadway();
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != SOCKET_ERROR) return End::ok;
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect and means that the attempt is
    // under way.
    if (WSAGetLastError() != WSAEWOULDBLOCK) return End::failed;
    const End end = wait(Wait::connected);
    if (end != End::ok) return end;
    int error = 0;
    int size = sizeof error;
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == SOCKET_ERROR || error != 0)
        return End::failed;
    madeHeadway();
    return End::ok;
}

FetchConnection::End FetchConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const End end = wait(Wait::writable);
        if (end != End::ok) return end;
        // The socket may take only part of the data: of 1000 bytes it may accept 400, and the next
        // turn offers the other 600. Empty input returns ok without a wait.
        const int n = ::send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n <= 0) return End::failed;
        sent += static_cast<std::size_t>(n);
        madeHeadway();
    }
    return End::ok;
}

FetchConnection::End FetchConnection::receive(char* buffer, int capacity, int& received) {
    received = 0;
    for (;;) {
        const End end = wait(Wait::readable);
        if (end != End::ok) return end;
        const int n = recv(socket_, buffer, capacity, 0);
        // Readiness is only a hint; when no data is there after all, the wait starts again and the
        // stall clock keeps running.
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n < 0) return End::failed;
        // Zero bytes with ok means that the peer has closed its side, so callers must check
        // received as well.
        received = n;
        madeHeadway();
        return End::ok;
    }
}

bool lookUpHost(const std::string& name, in_addr& address) {
    // A dotted address is used directly, without a name lookup.
    const unsigned long dotted = inet_addr(name.c_str());
    if (dotted != INADDR_NONE) {
        address.s_addr = dotted;
        return true;
    }
    const hostent* entry = gethostbyname(name.c_str());
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0]) return false;
    // The entry belongs to Winsock and may be overwritten by a later lookup, so the address is
    // copied out; the length check above guarantees its 4 bytes.
    std::memcpy(&address, entry->h_addr_list[0], 4);
    return true;
}
