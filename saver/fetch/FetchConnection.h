// FetchConnection: the TCP connection of one download (WinSock 1.1) whose every wait is cut into
// short slices. Between two slices it asks whether the download was stopped, so that a Cancel ends
// it within a slice whatever the server does; and a connection that makes no headway (not
// connected, nothing sent or received) for its stall limit fails. A blocked call of another thread
// cannot be relied on to wake a socket call, so nothing here blocks for longer than a slice.
//
// Name lookups cannot be cut short: lookUpHost is apart, for a caller that knows it may wait long.
#pragma once

#include <windows.h>
#include <winsock.h>

#include <cstdint>
#include <functional>
#include <string>

class FetchConnection {
public:
    enum class End { ok, stopped, stalled, failed };

    // stopped: asked between slices; true ends the wait at once.
    FetchConnection(std::function<bool()> stopped, std::uint32_t stallLimitMs);
    ~FetchConnection();
    FetchConnection(const FetchConnection&) = delete;
    FetchConnection& operator=(const FetchConnection&) = delete;

    // Makes the socket; false when the system gives none.
    bool open();
    End connect(const in_addr& address, int port);
    End send(const std::string& bytes);
    // Receives up to `capacity` bytes once some have come; `received` is 0 when the server closed.
    End receive(char* buffer, int capacity, int& received);

private:
    enum class Wait { connected, writable, readable };
    End wait(Wait what);
    void madeHeadway();

    std::function<bool()> stopped_;
    std::uint32_t stallLimitMs_;
    DWORD headwayAt_ = 0;
    SOCKET socket_ = INVALID_SOCKET;
};

// The first IPv4 address of a host: a dotted address as it is, any other name looked up. A lookup
// takes as long as the system's resolver takes.
bool lookUpHost(const std::string& name, in_addr& address);
