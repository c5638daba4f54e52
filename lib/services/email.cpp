// Mail composition and the SMTP conversation.
#include "services/email.h"

#include <bcrypt.h>
#include <stdio.h>
#include <string.h>

#include "gui/datadialogitems.h"
#include "gui/datadialogs.h"
#include "gui/msgbox.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "services/tcpio.h"

// Stands in when the constructor gets a blank sender. DefaultDomain is the last choice for the
// name given in EHLO and HELO.
STRING EMAIL::DefaultSender("anonymous@quendal.example");
STRING EMAIL::DefaultDomain("quendal.example");

namespace {

const char kTimeoutText[] = "Timeout reading server reply";
const char kBoundary[] = "----=_Quendal_Mime_Part_08154711";

// Zeroes the whole buffer before it goes back to the allocator.
void Wipe(STRING& secret)
{
    if (secret.Buffer) SecureZeroMemory(secret.Buffer, (size_t)secret.BufLen);
    secret.Free();
}

// Header values and command arguments are one line each; a line break in them would start a
// new header or a new command.
STRING OneLine(const STRING& text)
{
    // Each line break character becomes one blank, so the length stays the same: "Hi\r\nBcc: x"
    // turns into one line with two blanks after "Hi".
    STRING line(text.Printable());
    for (int i = 0; i < line.Length(); i++)
        if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
    return line;
}

void AppendLine(STRING& mail, const char* text)
{
    mail.Append(text);
    mail.Append("\r\n", 2);
}

void AppendHeader(STRING& mail, const char* name, const STRING& value)
{
    mail.Append(name);
    mail.Append(OneLine(value));
    mail.Append("\r\n", 2);
}

void CopyError(char* error, int errorsize, const char* text)
{
    // Callers may pass no buffer at all when they do not want the error text.
    if (!error || errorsize <= 0) return;
    SafeFormat(error, (size_t)errorsize, "%s", text ? text : "");
}

int ReplyCode(const char* line)
{
    int code = 0;
    // The limit stops a long run of digits before the int can overflow. "250-SIZE" gives 250, and
    // a line without leading digits gives 0, which fails every range that starts above 0.
    for (const char* p = line; *p >= '0' && *p <= '9' && code < 100000; p++)
        code = code * 10 + (*p - '0');
    return code;
}

bool IsContinued(const char* line)
{
    // In a reply of several lines each line but the last has a "-" after the code: "250-SIZE" is
    // continued, "250 OK" is not. The length is tested before the fourth character is read.
    return strlen(line) >= 4 && line[3] == '-';
}

// HMAC-MD5 of data keyed with key, through the system's cryptography provider, written as 32
// lower-case hexadecimal digits. Null when the provider is not available.
STRING HmacMd5Hex(const BINARY& key, const BINARY& data)
{
    // The functions are looked up at run time, so a system without them loses only CRAM-MD5 and
    // the program still starts.
    typedef NTSTATUS(WINAPI * PFNOPEN)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
    typedef NTSTATUS(WINAPI * PFNCLOSE)(BCRYPT_ALG_HANDLE, ULONG);
    typedef NTSTATUS(WINAPI * PFNCREATE)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG,
                                         PUCHAR, ULONG, ULONG);
    typedef NTSTATUS(WINAPI * PFNDATA)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
    typedef NTSTATUS(WINAPI * PFNFINISH)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
    typedef NTSTATUS(WINAPI * PFNDESTROY)(BCRYPT_HASH_HANDLE);

    STRING result;
    // Loaded by full path: a bcrypt.dll beside the program must never be picked up.
    char path[MAX_PATH + 16];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    // A result of 0 is a failure, and one of MAX_PATH or more means the buffer was too small. The
    // 16 extra bytes of path hold the file name appended next.
    if (n == 0 || n >= MAX_PATH) return result;
    strcat(path, "\\bcrypt.dll");
    HMODULE module = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return result;
    PFNOPEN open = (PFNOPEN)(void*)GetProcAddress(module, "BCryptOpenAlgorithmProvider");
    PFNCLOSE close = (PFNCLOSE)(void*)GetProcAddress(module, "BCryptCloseAlgorithmProvider");
    PFNCREATE create = (PFNCREATE)(void*)GetProcAddress(module, "BCryptCreateHash");
    PFNDATA hashdata = (PFNDATA)(void*)GetProcAddress(module, "BCryptHashData");
    PFNFINISH finish = (PFNFINISH)(void*)GetProcAddress(module, "BCryptFinishHash");
    PFNDESTROY destroy = (PFNDESTROY)(void*)GetProcAddress(module, "BCryptDestroyHash");
    BCRYPT_ALG_HANDLE algorithm = NULL;
    // An NTSTATUS of 0 or above is success. Each handle is closed only inside the branch that
    // opened it, and any failure leaves result null for the caller to test.
    if (open && close && create && hashdata && finish && destroy &&
        open(&algorithm, BCRYPT_MD5_ALGORITHM, NULL, BCRYPT_ALG_HANDLE_HMAC_FLAG) >= 0) {
        BCRYPT_HASH_HANDLE hash = NULL;
        unsigned char digest[16];
        if (create(algorithm, &hash, NULL, 0, (PUCHAR)key.Buffer, (ULONG)key.Length(), 0) >= 0) {
            if (hashdata(hash, (PUCHAR)data.Buffer, (ULONG)data.Length(), 0) >= 0 &&
                finish(hash, digest, sizeof(digest), 0) >= 0) {
                char hex[33];
                // Each byte writes two digits and a zero, and the next byte overwrites that zero.
                // The last one starts at position 30 and ends at 32, which fills the 33 characters
                // exactly.
                for (int i = 0; i < 16; i++) SafeFormat(hex + 2 * i, 3, "%02x", digest[i]);
                result = hex;
            }
            destroy(hash);
        }
        close(algorithm, 0);
    }
    FreeLibrary(module);
    return result;
}

// One SMTP conversation on a connected TCPIPIO. Every step returns false once the
// conversation has to end; Failure then holds the text for the caller.
class SMTPSESSION {
public:
    explicit SMTPSESSION(TCPIPIO& connection) : Connection(connection) { Reply[0] = 0; }

    // Holds only the reply line read last. Each command or further read overwrites it, so codes
    // and capabilities must be taken from it before the next step.
    char Reply[256];
    STRING Failure;

    // Sends command and reads one reply line; with low > 0 the reply code must lie in
    // [low, high].
    bool Command(const char* command, int timeout, int low = 0, int high = 0, BOOL secret = FALSE)
    {
        // Only the first line of the reply is read here. Where more lines may follow, the caller
        // has to fetch them, or the next command would take a leftover line for its own reply.
        if (!TCP::WriteCmd(&Connection, command, Reply, sizeof(Reply), timeout, secret))
            return Fail(kTimeoutText);
        if (low > 0) {
            int code = ReplyCode(Reply);
            // The server's own line becomes the error text, so the user sees its code and reason.
            if (code < low || code > high) return Fail(Reply);
        }
        return true;
    }

    bool ReadLine(int timeout)
    {
        return TCP::ReadLine(&Connection, Reply, sizeof(Reply), timeout) || Fail(kTimeoutText);
    }

    bool ReadRest(int timeout)
    {
        // Reads on until Reply holds the last line of the current reply. It does nothing when that
        // line is there already.
        while (IsContinued(Reply))
            if (!ReadLine(timeout)) return false;
        return true;
    }

    // Returns false in every case, so a step can record the reason and end with a single return
    // statement.
    bool Fail(const char* text)
    {
        Failure = text;
        return false;
    }

private:
    TCPIPIO& Connection;
};

// SMTP authentication with CRAM-MD5 when cram is set, else with LOGIN when login is set,
// else none. The lines that carry the credentials are logged as "******".
bool Authenticate(SMTPSESSION& smtp, const STRING& user, const STRING& password, bool cram,
                  bool login, int timeout)
{
    if (cram) {
        if (!smtp.Command("AUTH CRAM-MD5", timeout, 334, 334)) return false;
        // The challenge follows the code and one blank, as in "334 " and then the Base64 text,
        // hence the 4. A shorter reply gives an empty challenge instead of a pointer past its end.
        const char* encoded = strlen(smtp.Reply) >= 4 ? smtp.Reply + 4 : "";
        STRING digest = HmacMd5Hex(password, STRING(encoded).Base64Decode());
        if (digest.IsNull()) return smtp.Fail("CRAM-MD5 digest not available");
        // The answer is the user name, a blank and the 32 digits, encoded as a whole. The password
        // itself is not sent with this method.
        STRING response(user.Printable());
        response.Append(" ");
        response.Append(digest);
        STRING answer = response.Base64Encode(0);
        bool ok = smtp.Command(answer.Printable(), timeout, 200, 299, TRUE);
        // The wiping waits for the command to finish but does not depend on its outcome.
        Wipe(answer);
        Wipe(response);
        Wipe(digest);
        return ok;
    }
    // Without an offered method the conversation goes on unauthenticated, and it is left to the
    // server to accept or refuse the mail.
    if (!login) return true;
    // LOGIN is a dialogue of two prompts, each with code 334: the first is answered with the user
    // name, the second with the password, both in Base64.
    if (!smtp.Command("AUTH LOGIN", timeout, 334, 334)) return false;
    if (!smtp.Command(user.Base64Encode(0).Printable(), timeout, 334, 334, TRUE)) return false;
    STRING encoded = password.Base64Encode(0);
    bool ok = smtp.Command(encoded.Printable(), timeout, 200, 299, TRUE);
    Wipe(encoded);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// EMAIL

EMAIL::EMAIL(const char* sender, const char* receiver, const char* subject, const char* text,
             const char* smtphost)
    : Sender(sender ? sender : ""), SenderName(""), Subject(subject ? subject : ""),
      SmtpHost(smtphost ? smtphost : ""), User(""), Password(""), HeloDomain(""),
      Text(text ? text : ""), Sent(0), UseCramMd5(0), FinalReplyTimeout(20000)
{
    // The raw pointers are logged because the members have already turned a null into an empty
    // string.
    Logit("EMAIL::Sender %s\n", sender ? sender : "<NULL>");
    Logit("EMAIL::Receiver %s\n", receiver ? receiver : "<NULL>");
    Logit("EMAIL::Subject %s\n", subject ? subject : "<NULL>");
    Logit("EMAIL::SmtpHost %s\n", smtphost ? smtphost : "<NULL>");
    Sender.Trim('B', " ");
    if (Sender.IsEmpty()) {
        // Only the default is put in lower case; a sender passed in keeps its spelling.
        Sender = DefaultSender.Printable();
        Sender.ToLower();
    }
    STRING to(receiver ? receiver : "");
    to.Trim('B', " ");
    // The receiver is added even when it is empty, so the list has a first item from the start.
    Receivers.AddItem(to);
    SmtpHost.Trim('B', " ");
}

EMAIL::~EMAIL()
{
    // Has to happen here, while the string still owns its buffer; afterwards its own destructor
    // would release the memory unwiped.
    Wipe(Password);
}

STRING EMAIL::FormatDate(const SYSTEMTIME& t, int bias)
{
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The range checks protect the table lookups from a SYSTEMTIME that was never filled. The
    // names are fixed English because the mail date format demands them in every locale.
    const char* day = t.wDayOfWeek < 7 ? kDays[t.wDayOfWeek] : "Sun";
    const char* month = t.wMonth >= 1 && t.wMonth <= 12 ? kMonths[t.wMonth - 1] : "Jan";
    // The bias counts towards UTC, so a zone east of Greenwich has a negative bias and a "+".
    int offset = bias < 0 ? -bias : bias;
    STRING date;
    // A bias of -120 gives "+0200", one of 300 gives "-0500" and one of -330 gives "+0530".
    date.Format("%s, %02d %s %d %02d:%02d:%02d %c%02d%02d", day, t.wDay, month, t.wYear, t.wHour,
                t.wMinute, t.wSecond, bias < 0 ? '+' : '-', offset / 60, offset % 60);
    return date;
}

STRING EMAIL::CreateMailString()
{
    STRING mail;
    mail.EnsureBuffer();

    STRING from;
    if (SenderName.IsEmpty()) {
        from = Sender.Printable();
    } else {
        from.Format("\"%s\" <%s>", SenderName.Printable(), Sender.Printable());
    }
    AppendHeader(mail, "From: ", from);

    // All receivers share one header line, separated by commas. SendMail names each of them to the
    // server separately.
    STRING to("");
    for (int i = 0; i < Receivers.NumItems(); i++) {
        if (i > 0) to.Append(", ");
        to.Append(Receivers.Item(i)->Printable());
    }
    AppendHeader(mail, "To: ", to);

    TIME_ZONE_INFORMATION tz;
    memset(&tz, 0, sizeof(tz));
    DWORD zone = GetTimeZoneInformation(&tz);
    Logit("EMAIL::CreateMailString zone=%d, tz.Bias= %d, tz.DaylightBias= %d\n", (int)zone,
          (int)tz.Bias, (int)tz.DaylightBias);
    // The daylight part counts only while daylight time is in force. Central Europe has -60 in
    // winter and -60 + -60 = -120 in summer, which fits the local time read next.
    int bias = (int)tz.Bias + (zone == TIME_ZONE_ID_DAYLIGHT ? (int)tz.DaylightBias : 0);
    SYSTEMTIME now;
    GetLocalTime(&now);
    STRING date = FormatDate(now, bias);
    Logit("EMAIL::CreateMailString datebuf= %s\n", date.Printable());
    AppendHeader(mail, "Date: ", date);
    AppendHeader(mail, "Subject: ", Subject);

    STRING boundary(kBoundary);
    const int parts = Parts.NumItems();
    if (parts > 0) {
        // A boundary that occurs inside a part would cut that part in two. A "$" is added until no
        // part contains the text. The constant has 32 characters, so the search gives up after 32
        // additions, at a length of 64.
        bool clash = true;
        while (clash) {
            clash = false;
            for (int i = 0; i < parts && !clash; i++)
                clash = Parts.Item(i)->Pos(boundary.Printable()) >= 0;
            if (!clash) break;
            boundary.AppendChar('$');
            if (boundary.Length() >= 64) {
                ASSERT(boundary.Length()<64);
                break;
            }
        }
        mail.Append("Content-Type: multipart/mixed; boundary=\"");
        mail.Append(boundary);
        AppendLine(mail, "\"");
        AppendLine(mail, "MIME-Version: 1.0");
        // This empty line ends the mail header. The sentences after it stand before the first
        // boundary, where only mail programs without MIME support show them.
        AppendLine(mail, "");
        AppendLine(mail, "This is a multi-part MIME message");
        AppendLine(mail, "Please use a MIME compliant mail");
        AppendLine(mail, " reader to display this message.");
        AppendLine(mail, "");
        mail.Append("--");
        AppendLine(mail, boundary.Printable());
        AppendLine(mail, "Content-Type: text/plain");
    }
    // Without parts this empty line ends the mail header; with parts it ends the header of the
    // text part opened just above.
    AppendLine(mail, "");

    const char* body = Text.Text() ? Text.Text() : "";
    // The text is cut at each "\n" and put together again with "\r\n". The piece after the last
    // "\n" is handled too, so a text without a final line break loses nothing.
    for (;;) {
        const char* end = strchr(body, '\n');
        STRING line(body, end ? (STRING_SIZE_T)(end - body) : (STRING_SIZE_T)strlen(body),
                    STRING_DEFAULT_CODEPAGE);
        line.Trim('R', " \t");
        line.Trim('B', "\r\n");
        // A "\r" left inside the line is not a line break in a mail, so it becomes a blank.
        for (int i = 0; i < line.Length(); i++)
            if (line[i] == '\r') line[i] = ' ';
        if (line == ".") line = ". ";
        AppendLine(mail, line.Printable());
        if (!end) break;
        body = end + 1;
    }
    AppendLine(mail, "");

    if (parts > 0) {
        for (int i = 0; i < parts; i++) {
            mail.Append("--");
            AppendLine(mail, boundary.Printable());
            const STRING* part = Parts.Item(i);
            // The part goes in unchanged right after its boundary line, so it has to bring its own
            // MIME headers and the empty line that ends them.
            mail.Append(*part);
            // The next boundary is recognised only at the start of a line. The length test also
            // keeps the index from becoming -1 for an empty part.
            if (part->Length() == 0 || (*part)[part->Length() - 1] != '\n') mail.Append("\r\n", 2);
        }
        // The two dashes after the boundary mark the end of the last part.
        mail.Append("--");
        mail.Append(boundary);
        AppendLine(mail, "--");
        AppendLine(mail, "");
    }
    return mail;
}

BOOL EMAIL::SendMail(const STRING& mail, char* error, int errorsize, int timeout)
{
    CopyError(error, errorsize, "");
    TCPIPIO connection;
    STRING destination(SmtpHost.Printable());
    // A host without a port gets the service name smtp; one that names its port after a colon is
    // used as it stands.
    if (destination.Pos(":") < 0) destination.Append(":smtp");
    if (!connection.MakeCall(destination.Text())) {
        STRING text = connection.GetProperty("LASTERRORSTRING");
        Logit("EMAIL::SendMail error: %s\n", text.Printable());
        CopyError(error, errorsize, text.Printable());
        return FALSE;
    }

    SMTPSESSION smtp(connection);
    bool ok = true;
    // The greeting may have several lines, and EHLO must not go out before the last of them has
    // been read.
    do {
        ok = smtp.ReadLine(timeout);
    } while (ok && IsContinued(smtp.Reply));

    const STRING* first = Receivers.Item(0);
    // The name for EHLO is HeloDomain if set, else the part of the first receiver after "@", else
    // DefaultDomain.
    STRING domain(HeloDomain.Printable());
    if (domain.IsEmpty() && first) {
        int at = first->Pos("@");
        if (at >= 0) domain = first->Mid(at + 1);
    }
    if (domain.IsEmpty()) domain = DefaultDomain.Printable();
    const bool anonymous = Sender.IsEmpty() || Sender == "anonymous";
    // The leading blank belongs to the argument, so the same text can be joined to both EHLO and
    // HELO.
    STRING argument(anonymous ? STRING(" anonymous") : " " || OneLine(domain));

    bool login = false, crammd5 = false;
    // No range is given, because a server that refuses EHLO should not end the conversation: the
    // code is examined after the loop and HELO is tried instead.
    if (ok) ok = smtp.Command(("EHLO" || argument).Printable(), timeout);
    // Each line of the reply names one capability. For "250-AUTH LOGIN CRAM-MD5" both flags are
    // set. The loop stops at the last line, which stays in Reply for the code test below.
    while (ok) {
        STRING line(smtp.Reply);
        if (line.iPos("AUTH") >= 0) {
            if (line.iPos("LOGIN") >= 0) login = true;
            if (line.iPos("CRAM-MD5") >= 0) crammd5 = true;
        }
        if (!IsContinued(smtp.Reply)) break;
        ok = smtp.ReadLine(5000);
    }
    if (ok && (ReplyCode(smtp.Reply) < 200 || ReplyCode(smtp.Reply) > 299))
        ok = smtp.Command(("HELO" || argument).Printable(), timeout) && smtp.ReadRest(5000);

    // CRAM-MD5 needs both the server's offer and the caller's UseCramMd5. Without a user name or a
    // password the step is left out.
    if (ok && User.NotEmpty() && Password.NotEmpty())
        ok = Authenticate(smtp, User, Password, crammd5 && UseCramMd5, login, timeout);

    if (ok) {
        // An anonymous sender is sent as the empty path "<>".
        STRING from(Sender == "anonymous" ? STRING("") : OneLine(Sender));
        ok = smtp.Command(("MAIL FROM:<" || from || ">").Printable(), timeout, 200, 299);
    }
    for (int i = 0; ok && i < Receivers.NumItems(); i++) {
        const bool last = i == Receivers.NumItems() - 1;
        STRING to = OneLine(*Receivers.Item(i));
        // A low bound of 0 means the reply is read but not judged. Only the last receiver has to
        // be answered with a code from 200 to 299.
        ok = smtp.Command(("RCPT TO:<" || to || ">").Printable(), timeout, last ? 200 : 0, 299);
    }
    // A server ready for the message answers 354, so the upper bound is 399 here and not 299.
    if (ok) ok = smtp.Command("DATA", timeout, 200, 399);

    if (ok) {
        Logit("EMAIL::SendMail before writing the message\n");
        STRING text(mail.Printable());
        // The loop sends only what ends in "\n", so the added one makes sure that the last line
        // goes out as well.
        text.Append("\n");
        const char* p = text.Text();
        const char* end;
        while (ok && (end = strchr(p, '\n')) != NULL) {
            STRING line(p, (STRING_SIZE_T)(end - p), STRING_DEFAULT_CODEPAGE);
            p = end + 1;
            // The "\r" of an empty line "\r\n" is skipped here; the "\n" behind it is then found
            // at once and the line still goes out as an empty one.
            if (*p == '\r') p++;
            // This trim also removes the blank that CreateMailString put behind a single ".", so
            // the test for it has to be made again on the trimmed line.
            line.Trim('R', " \r");
            // A line of a single "." would end the mail early and turn the rest into commands.
            if (line == ".") line = ". ";
            line.Append("\r\n", 2);
            if (!connection.Write(line.Text(), line.Length())) ok = smtp.Fail(kTimeoutText);
        }
    }
    // The single "." ends the message. The server answers only after it has taken in the whole
    // mail, so this reply has a time limit of its own.
    if (ok) ok = smtp.Command(".", FinalReplyTimeout, 200, 299);

    if (!ok) {
        Logit("EMAIL::SendMail error: %s\n", smtp.Failure.Printable());
        CopyError(error, errorsize, smtp.Failure.Printable());
        return FALSE;
    }
    // The mail has been accepted by now, so the outcome of QUIT does not change the result.
    TCP::WriteCmd(&connection, "QUIT", smtp.Reply, sizeof(smtp.Reply), 5000);
    connection.DropCall();
    return TRUE;
}

BOOL EMAIL::Send(char* error, int errorsize)
{
    CopyError(error, errorsize, "");
    char buffer[256];
    // The mail is built anew on each call, so a second attempt from the dialog carries the current
    // time and the current text.
    STRING mail = CreateMailString();
    BOOL ok = SendMail(mail, buffer, sizeof(buffer), 15000);
    CopyError(error, errorsize, buffer);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Mail dialog

namespace {

// The dialog template passed to SendWithDialog has to use these control numbers.
constexpr int IDC_MAILTO = 1001;
constexpr int IDC_MAILFROM = 1002;
constexpr int IDC_MAILSUBJECT = 1003;
constexpr int IDC_MAILTEXT = 1004;
constexpr int IDC_MAILSTATUS = 1005;
constexpr int IDC_MAILSEND = 1009;

// Seven texts separated by "|", which SendAction fetches by position: box title, connection
// prompt, sending status, success, error prefix, error message and the final button label. Both
// languages must keep this order, and no text may contain a "|" itself.
const char kActionsGerman[] =
    "Internet Verbindung|Bitte klicken Sie auf OK, wenn Sie eine Internetverbindung hergestellt "
    "haben.|Sende eMail ...|Die eMail wurde verschickt. Vielen Dank!|Fehler: |Es ist ein Fehler "
    "aufgetreten ($error).\r\rBitte versuchen Sie es noch einmal oder schicken Sie den Text per "
    "Post, Fax oder mit Ihrem eigenen eMail Programm.|Fertig";
const char kActionsEnglish[] =
    "Internet Connection|Please press OK when an Internet connection is available|Sending mail "
    "...|Your mail has been sent. Thank you!|Error: |An error occurred ($error)!\r\rPlease try the "
    "send button again or use fax/mail or your own email program to send the text.|Done";

// The mail dialog that is running; the push callback has no other way to reach it.
struct MAILDIALOG {
    EMAIL* Mail;
    DATADIALOGBOX* Box;
    STRING Title;
    STRINGARRAY Fields;
};
MAILDIALOG* gpMailDialog = NULL;

STRING Field(const MAILDIALOG& dialog, int index)
{
    const STRING* field = dialog.Fields.Item(index);
    return field ? *field : STRING("");
}

void SetStatus(HWND window, const STRING& text)
{
    CONTROL(window, IDC_MAILSTATUS).SetText(text);
    // The conversation blocks the message loop, so the new status is painted now.
    UpdateWindow(GetDlgItem(window, IDC_MAILSTATUS));
}

int SendAction(int callbackdata, int value, HWND window, STRING* text)
{
    MAILDIALOG* dialog = gpMailDialog;
    if (!dialog) return 0;
    EMAIL& mail = *dialog->Mail;
    // The controls are read first, since the trimming and the length test below work on the
    // strings of the mail.
    dialog->Box->FromControls();
    mail.Sender.Trim('B', " ");
    if (STRING* to = mail.Receivers.Item(0)) to->Trim('B', " ");
    // Both buttons are off while the mail is being sent, so neither a second attempt nor a cancel
    // can be started from them.
    EnableWindow(GetDlgItem(window, IDC_MAILSEND), FALSE);
    EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);

    // A text of three characters or fewer is not sent.
    if (mail.Text.Length() > 3) {
        DIDUZIVAZO::InfoMsgBox(NULL, Field(*dialog, 0), Field(*dialog, 1));
        SetStatus(window, Field(*dialog, 2));
        char error[256];
        if (mail.Send(error, sizeof(error))) {
            SetStatus(window, Field(*dialog, 3));
            DIDUZIVAZO::InfoMsgBox(window, dialog->Title, Field(*dialog, 3));
            mail.Sent = 1;
        } else {
            SetStatus(window, Field(*dialog, 4) || error);
            STRING message = Field(*dialog, 5);
            message.Replace("$error", error, 1);
            DIDUZIVAZO::ErrorMsgBox(window, dialog->Title, message);
            // Only a failure enables the button again for another try. After a success it stays
            // off, so the same mail is not sent twice.
            EnableWindow(GetDlgItem(window, IDC_MAILSEND), TRUE);
        }
    }
    // The button says what it now does before it can be pressed again.
    CONTROL(window, IDCANCEL).SetText(Field(*dialog, 6));
    EnableWindow(GetDlgItem(window, IDCANCEL), TRUE);
    return 1;
}

}  // namespace

int EMAIL::SendWithDialog(int templateid, const STRING& title)
{
    // The entry item below is bound to the first receiver, so there has to be one, even if it is
    // empty.
    if (Receivers.NumItems() == 0) Receivers.AddItem(STRING(""));
    // The edit control breaks lines only at "\r\n".
    Text.Replace("\r\n", "\n", 1);
    Text.Replace("\n", "\r\n", 1);

    DATADIALOGBOX box(templateid, NULL);
    const bool german = gLocale == 7;
    MAILDIALOG dialog{this, &box, title.IsNull() ? STRING("<NULL>") : title,
                      STRINGARRAY(STRING(german ? kActionsGerman : kActionsEnglish), "|")};
    STRING pushtext("");
    box.AddItem(new ENTRYITEM(IDC_MAILTO, Receivers.Item(0), 128));
    box.AddItem(new ENTRYITEM(IDC_MAILFROM, &Sender, 128));
    box.AddItem(new ENTRYITEM(IDC_MAILSUBJECT, &Subject, 128));
    box.AddItem(new ENTRYITEM(IDC_MAILTEXT, &Text, 8192));
    box.AddItem(new PUSHITEM(IDC_MAILSEND, &pushtext, SendAction));

    HWND window = box.Hwnd();
    WINDOW(window).SetText(title.IsNull() ? STRING("<NULL>") : title);
    // The receiver is shown but cannot be edited.
    SendDlgItemMessageA(window, IDC_MAILTO, EM_SETREADONLY, TRUE, 0);
    HWND edit = GetDlgItem(window, IDC_MAILTEXT);
    // With this style the Enter key starts a new line in the text instead of pressing the default
    // button.
    if (edit) SetWindowLongA(edit, GWL_STYLE, GetWindowLongA(edit, GWL_STYLE) | ES_WANTRETURN);
    CONTROL(window, IDCANCEL).SetText(STRING(german ? "Abbruch" : "Cancel"));

    // Cleared so that an earlier success of the same object is not reported for this dialog.
    Sent = 0;
    // The previous pointer is put back afterwards, so a mail dialog opened while another one is
    // running leaves the outer one working. Without a window nothing is run and the result is 0.
    MAILDIALOG* previous = gpMailDialog;
    gpMailDialog = &dialog;
    if (window) box.RunModal();
    gpMailDialog = previous;
    return Sent;
}
