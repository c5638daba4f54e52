// TCP client: resolution, non-blocking connect, writes and line reads with time limits.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "services/tcpio.h"

#include <stdio.h>
#include <string.h>

#include "runtime/quendal.h"

namespace {

// One wait for the socket; 1 ready, 0 timeout, SOCKET_ERROR on failure. Failed connects are
// reported in the exception set, so a write wait watches both.
int WaitSocket(SOCKET s, bool forwrite, int milliseconds, bool* failed = NULL)
{
    fd_set set, except;
    FD_ZERO(&set);
    FD_ZERO(&except);
    FD_SET(s, &set);
    FD_SET(s, &except);
    // A negative limit becomes zero, which makes the wait a plain poll.
    if (milliseconds < 0) milliseconds = 0;
    timeval tv;
    tv.tv_sec = milliseconds / 1000;
    // The limit is split into whole seconds and the rest in microseconds: 2500 gives tv_sec 2 and
    // tv_usec 500000.
    tv.tv_usec = (milliseconds % 1000) * 1000;
    // Winsock ignores the first argument. The result counts entries over both sets, so callers
    // test for a positive value and not for exactly 1.
    int rc = select(0, forwrite ? NULL : &set, forwrite ? &set : NULL, &except, &tv);
    if (failed) *failed = rc > 0 && FD_ISSET(s, &except);
    return rc;
}

bool SetBlocking(SOCKET s, bool blocking)
{
    u_long mode = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &mode) == 0;
}

// "a.b.c.d" of four decimal numbers up to 255, leading zeros allowed; out gets the canonical
// form. The system resolver would read a leading zero as octal.
bool CanonicalDotted(const STRING& host, STRING& out)
{
    const char* p = host.Printable();
    unsigned parts[4];
    for (int i = 0; i < 4; i++) {
        if (*p < '0' || *p > '9') return false;
        unsigned v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (unsigned)(*p++ - '0');
            // Checking after each digit keeps v far from overflow. "256" fails on its value,
            // "0255" on its fourth digit.
            if (++digits > 3 || v > 255) return false;
        }
        parts[i] = v;
        if (i < 3 && *p++ != '.') return false;
    }
    if (*p) return false;
    out.Format("%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return true;
}

bool HasLetters(const STRING& text)
{
    for (int i = 0; i < text.Length(); i++) {
        char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BASEIO

BASEIO::BASEIO(const char* ourid, const char* calltype, const char* parameter)
    : OurId(ourid ? ourid : ""), CallType(calltype ? calltype : ""),
      Parameter(parameter ? parameter : ""), IsDead(FALSE)
{
}

// The derived part is already gone when this runs, so the connection cannot be dropped from here;
// a derived class does that in its own destructor.
BASEIO::~BASEIO()
{
}

BOOL BASEIO::Write(const void* data, int len)
{
    if (!data) return FALSE;
    // Any negative length, not just -1, means that data is zero-terminated text.
    if (len < 0) len = (int)strlen(static_cast<const char*>(data));
    // An empty write succeeds without reaching the device, even when nothing is connected.
    if (len == 0) return TRUE;
    return DevWrite(data, len);
}

// ---------------------------------------------------------------------------------------
// TCPIPIO

TCPIPIO::TCPIPIO(const char* ourid, const char* calltype, const char* parameter)
    : BASEIO(ourid, calltype, parameter), Socket(INVALID_SOCKET), LastError(TCPERR_NONE),
      Peer("<unknown>"), LastActivity(0), ConnectTimeout(60000), WriteTimeout(60000),
      NoIpToName(0), WriteLock(FALSE), WinsockStarted(FALSE), Family(AF_UNSPEC),
      AddressCount(0)
{
    WSADATA data;
    // Winsock counts startups per process, so each object pairs its own successful startup with
    // one cleanup. The result is kept because a cleanup after a failed startup would use up
    // another object's count.
    WinsockStarted = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    LastErrorDetail.EnsureBuffer();
    Logit("TCPIPIO::TCPIPIO this= %p, this->OurId= %s\n", (void*)this, OurId.Printable());
    Logit("TCPIPIO::TCPIPIO done\n");
}

TCPIPIO::~TCPIPIO()
{
    // The socket has to be closed while Winsock is still running, so this comes before the
    // cleanup.
    DropCall();
    if (WinsockStarted) WSACleanup();
}

BOOL TCPIPIO::DevIsConnected() const
{
    // This tells only whether a socket is held. A peer that has gone away is noticed when a later
    // read or write fails and drops the call.
    return Socket != INVALID_SOCKET;
}

STRING TCPIPIO::SocketErrorText(int error)
{
    char text[512];
    // Without the ignore-inserts flag, a system text containing "%1" would call for arguments that
    // are not passed here.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                             (DWORD)error, 0, text, sizeof(text), NULL);
    if (n == 0) text[0] = 0;
    STRING result(text);
    result.Trim('R', " \r\n");
    // The system has no text for some resolver errors; the number still tells what failed.
    if (result.IsEmpty()) result.Format("WSA error %d", error);
    return result;
}

BOOL TCPIPIO::Resolv(const char* destination, int no_iptoname)
{
    Logit("TCPIPIO::Resolv dest= %s, no_iptoname= %d\n", destination ? destination : "<NULL>",
          no_iptoname);
    // Cleared first, so that a failed lookup leaves no addresses of an earlier destination in the
    // list.
    AddressCount = 0;
    STRING dest(destination ? destination : "");
    dest.Trim('L', " :*#");

    STRING host, port;
    // The bracket form is tried first because a v6 address contains colons itself. "[::1]:2323"
    // has close 4 and from 1, which gives host "::1" and port ":2323"; the colon is trimmed below.
    int close = dest.Pos("]");
    if (close >= 0) {
        int open = dest.Pos("[");
        int from = open >= 0 && open < close ? open + 1 : 0;
        host = dest.Mid(from, close - from);
        port = dest.Mid(close + 1);
    } else {
        int cut = -1;
        for (int i = 0; i < dest.Length(); i++) {
            if (dest[i] == ' ' || dest[i] == ':') {
                cut = i;
                break;
            }
        }
        host = cut >= 0 ? dest.Left(cut) : dest;
        port = cut >= 0 ? dest.Mid(cut + 1) : STRING("");
    }
    host.Trim('B', " \t");
    port.Trim('B', " \t:");
    // A separator with nothing behind it, as in "host:", also ends up here. The port may be a
    // service name too, since the resolver takes both.
    if (port.IsEmpty()) port = "23";
    STRING dotted;
    if (!HasLetters(host) && CanonicalDotted(host, dotted)) host = dotted;

    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = NULL;
    int rc = getaddrinfo(host.Printable(), port.Printable(), &hints, &list);
    if (rc != 0 || !list) {
        LastError = TCPERR_HOSTNOTFOUND;
        LastErrorDetail = gai_strerrorA(rc ? rc : WSAHOST_NOT_FOUND);
        LastErrorDetail.Trim('R', " \r\n");
        if (list) freeaddrinfo(list);
        return FALSE;
    }
    // The first result decides the family. MakeCall opens one socket of that family, so results of
    // another family are left out of the list.
    Family = list->ai_family;
    for (addrinfo* a = list; a && AddressCount < MAXADDRESSES; a = a->ai_next) {
        if (a->ai_family != Family || a->ai_addrlen > sizeof(Addresses[0].Bytes)) continue;
        Addresses[AddressCount].Length = (int)a->ai_addrlen;
        memcpy(Addresses[AddressCount].Bytes, a->ai_addr, a->ai_addrlen);
        AddressCount++;
    }
    freeaddrinfo(list);

    const sockaddr* first = reinterpret_cast<const sockaddr*>(Addresses[0].Bytes);
    char name[NI_MAXHOST] = "";
    char numeric[NI_MAXHOST] = "";
    getnameinfo(first, Addresses[0].Length, numeric, sizeof(numeric), NULL, 0, NI_NUMERICHOST);
    // The numeric form above needs no query, but this reverse lookup may wait for a name server,
    // hence the switch. NI_NAMEREQD makes it fail when there is no name; name then stays empty and
    // Peer shows the host as given.
    if (!no_iptoname)
        getnameinfo(first, Addresses[0].Length, name, sizeof(name), NULL, 0, NI_NAMEREQD);
    Peer.Format("%s (%s)", name[0] ? name : host.Printable(), numeric);
    return AddressCount > 0;
}

BOOL TCPIPIO::MakeCall(const char* destination)
{
    ASSERT(!this->IsDead);
    ASSERT(!this->DevIsConnected());
    // Going on with an open connection would overwrite Socket and lose the old handle.
    if (IsDead || DevIsConnected()) return FALSE;
    LastErrorDetail = "";
    Logit("TCPIPIO::MakeCall(%s)\n", destination ? destination : "<NULL>");

    int wsaerror = 0;
    if (Resolv(destination, NoIpToName)) {
        const sockaddr* address = reinterpret_cast<const sockaddr*>(Addresses[0].Bytes);
        // The port lies at the same offset in the v4 and v6 address structures, so this cast
        // serves both families.
        int port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
        SOCKET s = socket(Family, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET || port < 1) {
            wsaerror = s == INVALID_SOCKET ? WSAGetLastError() : 0;
            LastError = TCPERR_NOSOCKET;
            if (wsaerror) LastErrorDetail = SocketErrorText(wsaerror);
            if (s != INVALID_SOCKET) closesocket(s);
        } else {
            // Non-blocking mode lets connect return at once, so that ConnectTimeout sets the
            // limit. The socket stays in this mode, which is why DevWrite and ReadLine both expect
            // WSAEWOULDBLOCK.
            SetBlocking(s, false);
            int rc = connect(s, address, Addresses[0].Length);
            if (rc == SOCKET_ERROR) {
                wsaerror = WSAGetLastError();
                if (wsaerror == WSAEWOULDBLOCK || wsaerror == WSAEINPROGRESS) {
                    bool failed = false;
                    int ready = WaitSocket(s, true, ConnectTimeout, &failed);
                    if (ready > 0 && !failed) {
                        rc = 0;
                        wsaerror = 0;
                    } else if (ready == 0) {
                        wsaerror = WSAETIMEDOUT;
                    } else if (failed) {
                        int soerror = 0;
                        int len = sizeof(soerror);
                        // The outcome of a pending connect is stored on the socket;
                        // WSAGetLastError would not give it here.
                        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerror), &len);
                        wsaerror = soerror ? soerror : WSAECONNREFUSED;
                    } else {
                        wsaerror = WSAGetLastError();
                    }
                }
            }
            if (rc == 0) {
                Logit("TCPIPIO::MakeCall after connect(): rc= %d\n", rc);
                // Socket is set only after success. Until then the handle is local, and each
                // failing path closes it.
                Socket = s;
                LastError = TCPERR_NONE;
                LastActivity = GetTickCount();
            } else {
                LastError = TCPERR_NORESPONSE;
                if (LastErrorDetail.IsEmpty()) LastErrorDetail = SocketErrorText(wsaerror);
                closesocket(s);
            }
        }
    }
    // The error is logged as its distance from WSABASEERR: 10060, a timeout, appears as +60.
    Logit("TCPIPIO::MakeCall done, lasterror= %d WSABASEERR+%d\n", LastError,
          wsaerror ? wsaerror - WSABASEERR : 0);
    return DevIsConnected();
}

BOOL TCPIPIO::DevWrite(const void* data, int len)
{
    const char* p = static_cast<const char*>(data);
    // Taken before the connection test, so a writer that waited here sees a call dropped by the
    // previous one. Holding it for the whole loop keeps two buffers from mixing.
    WriteLock.Obtain();
    BOOL ok = DevIsConnected();
    int error = ok ? 0 : WSAENOTCONN;
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x100 is 512
    // ms. The limit covers the whole buffer and does not start again after a partial send.
    const DWORD start = GetTickCount();
    while (ok && len > 0) {
        // Slices of 2.5 seconds keep the lock responsive; the overall limit stops a peer that
        // never reads from blocking the program for good.
        if ((int)(GetTickCount() - start) >= WriteTimeout) {
            ok = FALSE;
            error = WSAETIMEDOUT;
            break;
        }
        int ready = WaitSocket((SOCKET)Socket, true, 2500);
        if (ready == 0) continue;
        // After a failed wait nothing is sent, so the error read below is still the wait's own.
        int sent = ready > 0 ? send((SOCKET)Socket, p, len, 0) : SOCKET_ERROR;
        if (sent == SOCKET_ERROR) {
            error = WSAGetLastError();
            if (ready > 0 && error == WSAEWOULDBLOCK) continue;
            ok = FALSE;
            break;
        }
        // A non-blocking send may take only part: with 4000 of 10000 bytes sent, the next pass
        // offers the remaining 6000.
        p += sent;
        len -= sent;
    }
    if (ok) {
        LastActivity = GetTickCount();
    } else {
        // The text and the log line come before the drop, which clears Socket. DropCall leaves
        // LastErrorDetail alone, so the reason outlasts the connection.
        LastErrorDetail = SocketErrorText(error);
        Logit("TCPIPIO::DevWrite error rc=%d on skt=%d, error=%s\n", error, (int)Socket,
              LastErrorDetail.Printable());
        DropCall();
    }
    WriteLock.Release();
    return ok;
}

BOOL TCPIPIO::DropCall()
{
    Logit("TCPIPIO::DropCall socket= %d\n", (int)Socket);
    if (Socket != INVALID_SOCKET) {
        SOCKET s = (SOCKET)Socket;
        // Cleared before the handle is closed, so the object already counts as disconnected and a
        // repeated call finds nothing to close.
        Socket = INVALID_SOCKET;
        shutdown(s, SD_BOTH);
        SetBlocking(s, true);
        closesocket(s);
        // This reset is why ReadLine stores its own error code after calling DropCall, not before.
        LastError = TCPERR_NONE;
        Peer = "<unknown>";
    }
    Logit("TCPIPIO::DropCall done\n");
    return !DevIsConnected();
}

STRING TCPIPIO::GetProperty(const char* name)
{
    STRING key(name ? name : "");
    key.ToUpper();
    if (key != "LASTERRORSTRING") return STRING();
    const char* text;
    switch (LastError) {
    case TCPERR_NONE: text = "No Error"; break;
    case TCPERR_NORESPONSE: text = "No response. *"; break;
    case TCPERR_NOSOCKET: text = "No TCP/IP socket or service. *"; break;
    case TCPERR_HOSTNOTFOUND: text = "Host not found. *"; break;
    case TCPERR_DISCONNECTED: text = "Remote disconnected"; break;
    case TCPERR_RECV: text = "Recv failed"; break;
    default: text = "599"; break;
    }
    STRING result(text);
    // A final "*" marks the texts that take the detail: "No response. *" with "Timed out" becomes
    // "No response. (Timed out)".
    if (result.Length() > 0 && result[result.Length() - 1] == '*') {
        result.DropRight(1);
        result.Append("(");
        result.Append(LastErrorDetail.Printable());
        result.Append(")");
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// TCP

namespace TCP {

BOOL ReadLine(TCPIPIO* connection, char* buffer, int size, int timeout)
{
    if (!buffer || size <= 0) return FALSE;
    memset(buffer, 0, (size_t)size);
    int have = 0;
    const DWORD start = GetTickCount();
    // Waiting in tenths of the limit, at least 1 ms each, lets the loop notice a call dropped
    // meanwhile: 5000 gives slices of 500.
    int slice = timeout / 10 > 0 ? timeout / 10 : 1;
    // One byte is kept for the terminator. The rest of a longer line stays in the socket for the
    // next call.
    while (connection && connection->DevIsConnected() && have < size - 1) {
        int left = timeout - (int)(GetTickCount() - start);
        if (left <= 0) break;
        SOCKET s = (SOCKET)connection->Socket;
        int ready = WaitSocket(s, false, left < slice ? left : slice);
        if (ready == 0) continue;
        if (ready == SOCKET_ERROR) {
            // The error is read before DropCall, whose own socket calls could replace it.
            connection->LastErrorDetail = TCPIPIO::SocketErrorText(WSAGetLastError());
            connection->DropCall();
            connection->LastError = TCPERR_RECV;
            break;
        }
        char ch;
        // Reading single bytes takes nothing beyond the line feed; there is no buffer that could
        // keep the start of the next line.
        int n = recv(s, &ch, 1, 0);
        if (n == 0) {
            connection->DropCall();
            connection->LastError = TCPERR_DISCONNECTED;
            break;
        }
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            // A socket reported as ready may still have nothing to read; that is no failure, and
            // the time limit goes on running.
            if (error == WSAEWOULDBLOCK) continue;
            connection->LastErrorDetail = TCPIPIO::SocketErrorText(error);
            connection->DropCall();
            connection->LastError = error == WSAECONNRESET ? TCPERR_DISCONNECTED : TCPERR_RECV;
            break;
        }
        buffer[have++] = ch;
        if (ch == '\n') break;
    }
    if (have > 0) {
        if (buffer[have - 1] == '\n') buffer[--have] = 0;
        int out = 0;
        // Closes the gaps in place; out never passes i. "OK\r\n" loses its line feed above and its
        // carriage return here, leaving "OK".
        for (int i = 0; i < have; i++)
            if (buffer[i] != '\r') buffer[out++] = buffer[i];
        buffer[out] = 0;
    }
    LogitLevel(0x207, "TCP::ReadLine ok= %d, l= %d, data= %s\n", have > 0, (int)strlen(buffer),
               buffer);
    return have > 0;
}

STRING MaskCommand(const char* command)
{
    STRING shown(command ? command : "");
    int pos = shown.iPos("PASS ");
    if (pos >= 0) {
        // Keeps the five characters of "PASS " and drops all that follows: "PASS abc" is shown as
        // "PASS ******".
        shown.Truncate(pos + 5);
        shown.Append("******");
        return shown;
    }
    int login = shown.iPos("LOGIN");
    // Both words must occur in the command. "IMAP1 LOGIN user word" has login 6, so keep is 11,
    // then 12 with the blank, and the log shows "IMAP1 LOGIN ******"; the user name is hidden as
    // well.
    if (shown.iPos("IMAP") >= 0 && login >= 0) {
        int keep = login + 5;
        if (keep < shown.Length() && shown[keep] == ' ') keep++;
        shown.Truncate(keep);
        shown.Append("******");
    }
    return shown;
}

BOOL WriteCmd(TCPIPIO* connection, const char* command, char* reply, int size, int timeout,
              BOOL secret)
{
    // Emptied first, so the caller finds a valid empty text when the write fails.
    if (reply && size > 0) reply[0] = 0;
    if (!connection || !command) return FALSE;
    STRING line(command);
    // The line end joins the command in one buffer, so both go out in a single Write under one
    // hold of the lock.
    line.Append("\r\n");
    BOOL ok = connection->Write(line.Text(), line.Length());
    if (secret) {
        // Wiped after the write, which still needs the text, and over the whole buffer, not just
        // the text's length. The caller's own copy of the command is left as it is.
        SecureZeroMemory(line.Buffer, (size_t)line.BufLen);
        Logit("TCP::WriteCmd %s\n", "******");
    } else {
        Logit("TCP::WriteCmd %s\n", MaskCommand(command).Printable());
    }
    if (!ok) return FALSE;
    // Without a reply to wait for, TRUE means only that the command was handed to the socket.
    if (!reply || size <= 0 || timeout <= 0) return TRUE;
    ok = ReadLine(connection, reply, size, timeout);
    Logit("TCP::WriteCmd returned %s\n", reply);
    return ok;
}

}  // namespace TCP
