// A plain-text Internet mail, handed to one mail server over SMTP (optionally with AUTH
// LOGIN or CRAM-MD5), and the modal dialog that shows it to the user before it goes out.
// The conversation is not encrypted.
#pragma once

#include <windows.h>

#include "base/stringarray.h"
#include "base/strings.h"

class EMAIL {
public:
    STRING Sender;          // bare mailbox, blanks trimmed
    STRING SenderName;      // display name for "From"; empty by default
    STRING Subject;
    STRING SmtpHost;        // "host", "host:port" or "host:service"
    STRING User;            // credentials; authentication only when both are set
    STRING Password;        // wiped when the mail object goes
    STRING HeloDomain;      // empty: the first receiver's domain
    STRING Text;            // body, lines separated by "\n"
    STRINGARRAY Parts;      // additional MIME parts, each complete with its headers
    STRINGARRAY Receivers;
    int Sent;               // 1 once the dialog sent the mail
    int UseCramMd5;         // CRAM-MD5 only when set and offered
    int FinalReplyTimeout;  // milliseconds the server may take to accept the mail after "."

    // The product's anonymous sender mailbox and domain; the setup engine sets them from its
    // product settings before the first mail is built.
    static STRING DefaultSender;
    static STRING DefaultDomain;

    // An empty sender becomes DefaultSender in lower case.
    EMAIL(const char* sender, const char* receiver, const char* subject, const char* text,
          const char* smtphost);
    ~EMAIL();
    EMAIL(const EMAIL&) = delete;
    EMAIL& operator=(const EMAIL&) = delete;

    // The complete mail: headers, body and parts, every line ended by "\r\n".
    STRING CreateMailString();

    // The SMTP conversation with SmtpHost for the composed mail; timeout limits each reply
    // in milliseconds. On failure error (errorsize bytes, always terminated) receives the
    // reason: a connection error, "Timeout reading server reply" or the server's reply line.
    BOOL SendMail(const STRING& mail, char* error, int errorsize, int timeout);

    // Composes and sends the mail with a 15-second reply limit; error as for SendMail.
    BOOL Send(char* error, int errorsize = 256);

    // Shows the mail in the dialog templateid (no owner) under title and lets the user send
    // it. Returns Sent.
    int SendWithDialog(int templateid, const STRING& title);

    // "Thu, 01 Jan 2009 12:00:00 +0100": t with the zone of bias minutes (the minutes to
    // add to local time to get UTC).
    static STRING FormatDate(const SYSTEMTIME& t, int bias);
};
