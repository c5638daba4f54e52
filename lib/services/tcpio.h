// Client side of the TCP device: BASEIO is the device base, TCPIPIO connects to one peer,
// writes whole buffers and reads lines with a time limit. Winsock stays inside tcpio.cpp, so
// the socket is kept as its integer handle here.
#pragma once

#include <windows.h>

#include "base/osys_win32.h"
#include "base/strings.h"

// Last error codes of a connection; GetProperty("LASTERRORSTRING") gives their texts.
constexpr int TCPERR_NONE = 0;
constexpr int TCPERR_NORESPONSE = 4096;
constexpr int TCPERR_NOSOCKET = 4097;
constexpr int TCPERR_HOSTNOTFOUND = 4098;
constexpr int TCPERR_DISCONNECTED = 4099;
constexpr int TCPERR_RECV = 4100;

// A device that can be called, written and dropped.
class BASEIO {
public:
    STRING OurId;
    STRING CallType;
    STRING Parameter;
    BOOL IsDead;            // set once the device must no longer be used

    BASEIO(const char* ourid, const char* calltype, const char* parameter);
    virtual ~BASEIO();
    BASEIO(const BASEIO&) = delete;
    BASEIO& operator=(const BASEIO&) = delete;

    // Writes len bytes of data (-1: up to the terminating zero). FALSE when not all of them
    // could be written.
    BOOL Write(const void* data, int len = -1);

    virtual BOOL MakeCall(const char* destination) = 0;
    virtual BOOL DropCall() = 0;
    virtual BOOL DevIsConnected() const = 0;
    virtual BOOL DevWrite(const void* data, int len) = 0;
    // A named property of the device; names are compared ignoring letter case. Null for an
    // unknown name.
    virtual STRING GetProperty(const char* name) = 0;
};

class TCPIPIO : public BASEIO {
public:
    static constexpr int MAXADDRESSES = 31;

    UINT_PTR Socket;        // the connected socket; INVALID_SOCKET (-1) when none
    int LastError;          // TCPERR_*
    STRING LastErrorDetail; // the system's or the resolver's text for the last error
    STRING Peer;            // resolved name and numeric address of the peer
    DWORD LastActivity;     // tick count of the last connect or write
    int ConnectTimeout;     // milliseconds a connect may wait
    int WriteTimeout;       // milliseconds one write may wait for the socket in all
    int NoIpToName;         // skip the reverse lookup of the peer's name
    MUTEXSEM WriteLock;

    TCPIPIO(const char* ourid = "", const char* calltype = "", const char* parameter = "");
    ~TCPIPIO() override;

    // Resolves destination ("host", "host:port", "host port", "[v6address]:port"; port 23
    // when none is given) and connects to its first address. FALSE on failure, with
    // LastError and LastErrorDetail set.
    BOOL MakeCall(const char* destination) override;
    // Closes the connection; TRUE when none remains.
    BOOL DropCall() override;
    BOOL DevIsConnected() const override;
    // Sends all bytes under the write lock. On failure the connection is dropped.
    BOOL DevWrite(const void* data, int len) override;
    // "LASTERRORSTRING": the text of LastError with the detail in place of its "*".
    STRING GetProperty(const char* name) override;

    // Fills the address list from destination; FALSE (LastError 4098) when it cannot be
    // resolved.
    BOOL Resolv(const char* destination, int no_iptoname);

    // The text of the last socket error of this thread, without its line break.
    static STRING SocketErrorText(int error);

private:
    struct ADDRESS {
        int Length;
        unsigned char Bytes[128];   // a sockaddr of the address family
    };

    BOOL WinsockStarted;
    int Family;
    int AddressCount;
    ADDRESS Addresses[MAXADDRESSES];
};

namespace TCP {

// Reads one line within timeout milliseconds into buffer (size bytes, always terminated):
// the line feed is removed, as is every carriage return. TRUE when at least one byte
// arrived. A peer that closed or a failed wait drops the connection.
BOOL ReadLine(TCPIPIO* connection, char* buffer, int size, int timeout);

// Writes command and "\r\n"; with a reply buffer and a time limit, then reads one reply line
// and returns the read's result. secret logs the command as "******".
BOOL WriteCmd(TCPIPIO* connection, const char* command, char* reply = NULL, int size = 0,
              int timeout = 0, BOOL secret = FALSE);

// The command as the log shows it: the argument of "PASS " and of an IMAP "LOGIN " hidden.
STRING MaskCommand(const char* command);

}  // namespace TCP
