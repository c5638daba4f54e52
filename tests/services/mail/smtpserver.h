// A scripted SMTP server on the loopback interface for the mail tests: it accepts one
// connection on its own thread, answers from a script and records what the client sent.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SMTPSERVER {
public:
    // Listens on address:port (port 0: any free port). Listening is false when the port
    // could not be bound.
    explicit SMTPSERVER(int port = 0, const char* address = "127.0.0.1");
    ~SMTPSERVER();
    SMTPSERVER(const SMTPSERVER&) = delete;
    SMTPSERVER& operator=(const SMTPSERVER&) = delete;

    // Replies; a reply may hold several lines separated by "\r\n". kSilent sends nothing.
    static const char* const kSilent;
    std::string Greeting = "220 mail.test ESMTP";
    std::string EhloReply = "250-mail.test\r\n250-AUTH LOGIN CRAM-MD5\r\n250 HELP";
    std::string DataEndReply = "250 queued";
    std::string CramChallenge = "<1896.697170952@postoffice.reston.mci.net>";
    // Replies for commands that begin with the key (matched before the defaults).
    std::map<std::string, std::string> Replies;

    // Starts answering; the thread ends when the client closes the connection.
    void Start();
    // Waits for the conversation to end; returns false when it did not end in time.
    bool Join(DWORD timeoutms = 20000);

    bool Listening() const { return Listener != INVALID_SOCKET; }
    int Port() const { return BoundPort; }
    // "127.0.0.1:port"
    std::string Destination() const;

    // What the client sent, line by line without "\r\n": commands, and the mail lines
    // between "DATA" and ".".
    std::vector<std::string> Commands();
    std::vector<std::string> Data();
    bool Connected();

private:
    void Run();
    std::string Answer(const std::string& line);
    bool SendReply(SOCKET s, const std::string& reply);
    bool ReadLine(SOCKET s, std::string& line);

    SOCKET Listener = INVALID_SOCKET;
    int BoundPort = 0;
    std::string Address;
    std::thread Thread;
    HANDLE Done = NULL;
    std::mutex Lock;
    std::vector<std::string> CommandLines;
    std::vector<std::string> DataLines;
    bool WasConnected = false;
    int AuthStep = 0;          // lines of an AUTH exchange still to come
    bool InData = false;
};
