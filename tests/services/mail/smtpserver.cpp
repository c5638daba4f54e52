/*
 * Plays the server side of one SMTP conversation so that a mail client can be tested against
 * scripted replies. The constructor binds and listens at once, so the port is known before Start()
 * launches the thread. Replies must be set before Start(), because the thread reads them without
 * the lock. Run() accepts one client, sends the greeting, then sorts each line it reads into
 * commands or mail data and answers the commands. The recorded lines and the connected flag are
 * shared under Lock. Done is signalled as the thread ends, which lets Join() wait with a time
 * limit.
 */
#include "smtpserver.h"

#include <string.h>

#include "base/strings.h"

const char* const SMTPSERVER::kSilent = "<silent>";

namespace {

// Every wait of the server is bounded, so a client that stops talking cannot hang a test.
constexpr int kServerWaitMs = 30000;

bool Readable(SOCKET s, int milliseconds)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    // Winsock ignores the first argument. A closed peer also counts as readable, and the recv that
    // follows then reports the end.
    return select(0, &set, NULL, NULL, &tv) > 0;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

SMTPSERVER::SMTPSERVER(int port, const char* address) : Address(address)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // Manual reset keeps the event signalled once the conversation is over, however often it is
    // waited for.
    Done = CreateEventA(NULL, TRUE, FALSE, NULL);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* list = NULL;
    if (getaddrinfo(address, std::to_string(port).c_str(), &hints, &list) != 0 || !list) return;
    SOCKET s = socket(list->ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET && bind(s, list->ai_addr, (int)list->ai_addrlen) == 0 &&
        listen(s, 4) == 0) {
        sockaddr_storage bound{};
        int len = sizeof(bound);
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
        // The port sits at the same offset in the IPv4 and IPv6 address structures, so this cast
        // also serves "::1".
        BoundPort = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        Listener = s;
    } else if (s != INVALID_SOCKET) {
        closesocket(s);
    }
    freeaddrinfo(list);
}

SMTPSERVER::~SMTPSERVER()
{
    if (Thread.joinable()) Thread.join();
    if (Listener != INVALID_SOCKET) closesocket(Listener);
    if (Done) CloseHandle(Done);
    WSACleanup();
}

std::string SMTPSERVER::Destination() const
{
    return Address + ":" + std::to_string(BoundPort);
}

void SMTPSERVER::Start()
{
    Thread = std::thread([this] { Run(); });
}

bool SMTPSERVER::Join(DWORD timeoutms)
{
    if (!Thread.joinable()) return true;
    // std::thread::join has no time limit, so the wait is on the event and the join follows only
    // when the thread is about to end.
    if (WaitForSingleObject(Done, timeoutms) != WAIT_OBJECT_0) return false;
    Thread.join();
    return true;
}

std::vector<std::string> SMTPSERVER::Commands()
{
    std::lock_guard<std::mutex> guard(Lock);
    return CommandLines;
}

std::vector<std::string> SMTPSERVER::Data()
{
    std::lock_guard<std::mutex> guard(Lock);
    return DataLines;
}

bool SMTPSERVER::Connected()
{
    std::lock_guard<std::mutex> guard(Lock);
    return WasConnected;
}

bool SMTPSERVER::SendReply(SOCKET s, const std::string& reply)
{
    // Silence counts as sent, so Run() goes on reading until the client gives up and closes.
    if (reply == kSilent) return true;
    std::string text = reply + "\r\n";
    return send(s, text.data(), (int)text.size(), 0) == (int)text.size();
}

bool SMTPSERVER::ReadLine(SOCKET s, std::string& line)
{
    line.clear();
    for (;;) {
        if (!Readable(s, kServerWaitMs)) return false;
        char ch;
        if (recv(s, &ch, 1, 0) != 1) return false;
        if (ch == '\n') break;
        line += ch;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string SMTPSERVER::Answer(const std::string& line)
{
    // An open AUTH exchange comes before the script, so credentials are not matched as commands.
    // LOGIN starts at 2: the first line leaves 1 and gets another 334, the second leaves 0 and
    // gets 235. CRAM-MD5 starts at 1 and gets 235 at once.
    if (AuthStep > 0) {
        AuthStep--;
        if (AuthStep > 0) return "334 UGFzc3dvcmQ6";
        return "235 authenticated";
    }
    for (const auto& entry : Replies)
        if (StartsWith(line, entry.first)) return entry.second;
    if (StartsWith(line, "EHLO")) return EhloReply;
    if (StartsWith(line, "HELO")) return "250 mail.test";
    if (line == "AUTH LOGIN") {
        AuthStep = 2;
        return "334 VXNlcm5hbWU6";
    }
    if (line == "AUTH CRAM-MD5") {
        AuthStep = 1;
        return "334 " + std::string(STRING(CramChallenge.c_str()).Base64Encode(0).Printable());
    }
    if (StartsWith(line, "MAIL FROM:") || StartsWith(line, "RCPT TO:")) return "250 ok";
    if (line == "DATA") {
        InData = true;
        return "354 end with .";
    }
    if (line == "QUIT") return "221 bye";
    return "500 unknown command";
}

void SMTPSERVER::Run()
{
    SOCKET s = INVALID_SOCKET;
    if (Listener != INVALID_SOCKET && Readable(Listener, kServerWaitMs))
        s = accept(Listener, NULL, NULL);
    if (s != INVALID_SOCKET) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            WasConnected = true;
        }
        bool ok = SendReply(s, Greeting);
        std::string line;
        while (ok && ReadLine(s, line)) {
            std::string reply;
            {
                std::lock_guard<std::mutex> guard(Lock);
                // Mail lines get no reply. The closing "." falls through, is recorded as a command
                // and gets DataEndReply.
                if (InData && line != ".") {
                    DataLines.push_back(line);
                    continue;
                }
                CommandLines.push_back(line);
            }
            if (InData) {
                InData = false;
                reply = DataEndReply;
            } else {
                reply = Answer(line);
            }
            ok = SendReply(s, reply);
            if (line == "QUIT") break;
        }
        shutdown(s, SD_BOTH);
        closesocket(s);
    }
    // Set on every way out, even when no client came, so that Join() does not wait in vain.
    SetEvent(Done);
}
