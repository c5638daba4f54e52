// The mail sender: composition of the mail text, and the SMTP conversation against a
// loopback server of the test.

// Winsock must come before anything that includes windows.h.
#include "smtpserver.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mailtest.h"
#include "services/email.h"
#include "services/tcpio.h"

namespace {

using Lines = std::vector<std::string>;

std::string Base64(const std::string& text)
{
    return STRING(text.c_str()).Base64Encode(0).Printable();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What a conversation returned to its caller: the result of SendMail and the text left in its
// error buffer.
struct OUTCOME {
    BOOL Ok;
    std::string Error;
};

// Runs the whole conversation with the server, which must already be scripted.
OUTCOME Converse(EMAIL& mail, SMTPSERVER& server, int timeout = 5000)
{
    server.Start();
    // The preset text shows whether SendMail writes the buffer: a test that expects "" after
    // success would see "untouched" if it did not.
    char error[256] = "untouched";
    BOOL ok = mail.SendMail(mail.CreateMailString(), error, sizeof(error), timeout);
    // Once the server thread has ended, its recorded commands and data are complete, so tests read
    // them only after this.
    EXPECT_TRUE(server.Join());
    return {ok, error};
}

// The commands between EHLO's reply and "MAIL FROM".
Lines AuthCommands(const Lines& commands)
{
    // Index 0 is skipped as the EHLO line. A HELO sent as a fallback would be included, and
    // without a "MAIL FROM" everything up to the end is returned.
    Lines auth;
    for (size_t i = 1; i < commands.size() && commands[i].rfind("MAIL FROM", 0) != 0; i++)
        auth.push_back(commands[i]);
    return auth;
}

// Gives each test a fresh server on a free port. The server is not started yet, so a test can
// still change its replies before Converse() starts it.
class MailTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test waits for a server that
    // never listened.
    void SetUp() override { ASSERT_TRUE(Server.Listening()); }

    EMAIL Make(const char* sender = "sender@example.org", const char* text = "Hello")
    {
        return EMAIL(sender, "rcpt@example.net", "Greetings", text, Server.Destination().c_str());
    }

    SMTPSERVER Server;
};

// ---------------------------------------------------------------------------------------
// Composition

TEST(MailText, HeadersBodyAndDate)
{
    // The capture has to exist before the mail, because the constructor's own log lines are
    // checked below.
    LOGCAPTURE log;
    EMAIL mail("  joe@example.org ", " rcpt@example.net  ", "Report", "line one\nline two", "mx.test");
    mail.Receivers.AddItem(STRING("second@example.net"));
    STRING text = mail.CreateMailString();
    std::string logtext = log.Text();

    Lines lines = SplitCrLf(text.Printable());
    // Four headers, the empty separator, two body lines and one empty line. SplitCrLf drops
    // nothing but the rest after the last line end, so the eighth line proves that the text ends
    // with two line ends.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "From: joe@example.org");
    EXPECT_EQ(lines[1], "To: rcpt@example.net, second@example.net");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                                      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|"
                                                      "Dec) 20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6]"
                                                      "[0-9] [+-][0-9]{4}")))
        << lines[2];
    EXPECT_EQ(lines[3], "Subject: Report");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "line one");
    EXPECT_EQ(lines[6], "line two");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(text.Printable()[text.Length() - 1], '\n');

    // The zone follows the system's bias: minutes towards UTC, so a negative bias is "+".
    TIME_ZONE_INFORMATION tz;
    DWORD zone = GetTimeZoneInformation(&tz);
    // The daylight part is added only while daylight time is in force. With Bias -60 and
    // DaylightBias -60 the sum is -120 in summer, which prints as "+0200".
    int bias = tz.Bias + (zone == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : 0);
    char expectedzone[8];
    snprintf(expectedzone, sizeof(expectedzone), "%c%02d%02d", bias < 0 ? '+' : '-',
             abs(bias) / 60, abs(bias) % 60);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 5), expectedzone);
    // Six characters are cut off for "Date: ", since the log shows the bare date.
    EXPECT_TRUE(Contains(logtext, "EMAIL::CreateMailString datebuf= " + lines[2].substr(6) + "\r\n"));
    char zoneline[128];
    snprintf(zoneline, sizeof(zoneline), "EMAIL::CreateMailString zone=%d, tz.Bias= %d, tz.DaylightBias= %d",
             (int)zone, (int)tz.Bias, (int)tz.DaylightBias);
    EXPECT_TRUE(Contains(logtext, zoneline));
    // The constructor logs the values as they were passed in.
    EXPECT_TRUE(Contains(logtext, "EMAIL::Sender   joe@example.org \r\n"));
    EXPECT_TRUE(Contains(logtext, "EMAIL::Receiver  rcpt@example.net  \r\n"));
    EXPECT_TRUE(Contains(logtext, "EMAIL::Subject Report\r\n"));
    EXPECT_TRUE(Contains(logtext, "EMAIL::SmtpHost mx.test\r\n"));
}

TEST(MailText, DateFormatAndZoneSign)
{
    SYSTEMTIME t{};
    t.wYear = 2009;
    t.wMonth = 7;
    t.wDay = 5;
    t.wDayOfWeek = 0;
    t.wHour = 8;
    t.wMinute = 3;
    t.wSecond = 9;
    struct {
        int bias;
        const char* expected;
    } cases[] = {
        {-120, "Sun, 05 Jul 2009 08:03:09 +0200"},   // one hour east of UTC in summer time
        {-330, "Sun, 05 Jul 2009 08:03:09 +0530"},
        {300, "Sun, 05 Jul 2009 08:03:09 -0500"},
        {0, "Sun, 05 Jul 2009 08:03:09 -0000"},
    };
    // The bias changes only the zone, not the clock time: -330 gives 330 / 60 = 5 and 330 % 60 =
    // 30, so "+0530". A bias of 0 counts as not negative and prints "-0000".
    for (const auto& c : cases) EXPECT_STREQ(EMAIL::FormatDate(t, c.bias).Printable(), c.expected);
    t.wMonth = 12;
    // The weekday is supplied with the date, counted from Sunday as 0, so it has to be changed
    // together with day and month: 4 stands for "Thu".
    t.wDayOfWeek = 4;
    t.wDay = 31;
    EXPECT_STREQ(EMAIL::FormatDate(t, 60).Printable(), "Thu, 31 Dec 2009 08:03:09 -0100");
}

TEST(MailText, SenderDefaultsAndDisplayName)
{
    STRING saved = EMAIL::DefaultSender;
    // The default is shared by all mails, so it is put back right after the construction. That the
    // mail still shows the replaced value proves that the constructor picks it up, in lower case,
    // for a sender made only of blanks.
    EMAIL::DefaultSender = "Anonymous@Quendal.Example";
    EMAIL anonymous("   ", "rcpt@example.net", "s", "t", "mx.test");
    EMAIL::DefaultSender = saved;
    EXPECT_STREQ(anonymous.Sender.Printable(), "anonymous@quendal.example");

    EMAIL named("joe@example.org", "rcpt@example.net", "s", "t", "mx.test");
    // With a display name the address moves into angle brackets and the name is quoted. Without
    // one, the header carries the bare address.
    named.SenderName = "Joe Doe";
    EXPECT_EQ(SplitCrLf(named.CreateMailString().Printable())[0], "From: \"Joe Doe\" <joe@example.org>");
}

TEST(MailText, BodyLineRules)
{
    // Blanks and tabs at a line's end go, and a carriage return inside a line becomes a blank. A
    // line of a single dot gets a blank behind it so that it cannot end the SMTP data, while ".."
    // is left alone. A final line end yields one more empty line.
    struct {
        const char* text;
        Lines body;
    } cases[] = {
        {"trailing  \t", {"trailing"}},
        {"x \r", {"x "}},                 // blanks go before the carriage return does
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"in\rside", {"in side"}},
        {".", {". "}},
        {"..", {".."}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        EMAIL mail("a@example.org", "b@example.net", "s", c.text, "mx.test");
        Lines lines = SplitCrLf(mail.CreateMailString().Printable());
        // Cuts off the four headers with their separator in front, and the closing empty line
        // behind. For an empty text this leaves exactly one empty line.
        Lines body(lines.begin() + 5, lines.end() - 1);
        EXPECT_EQ(body, c.body) << "text: " << c.text;
        EXPECT_EQ(lines.back(), "");
    }
}

TEST(MailText, HeaderValuesStayOnOneLine)
{
    EMAIL mail("a@example.org", "b@example.net", "Hi\r\nBcc: victim@example.com", "t", "mx.test");
    Lines lines = SplitCrLf(mail.CreateMailString().Printable());
    // The carriage return and the line feed each turn into a blank, hence the two blanks. The
    // injected "Bcc:" thus stays part of the subject, and the next line is still the empty
    // separator.
    EXPECT_EQ(lines[3], "Subject: Hi  Bcc: victim@example.com");
    EXPECT_EQ(lines[4], "");
}

TEST(MailText, MimePartsAndBoundary)
{
    const std::string base = "----=_Quendal_Mime_Part_08154711";
    // The boundary grows by one "$" until no part contains it. In the last case the first part
    // rules out the plain base and the second rules out base + "$", so "$$" is the first that
    // fits.
    struct {
        std::vector<std::string> parts;
        std::string boundary;
    } cases[] = {
        {{"Content-Type: text/plain; name=\"a.txt\"\r\n\r\nhello"}, base},
        {{"x " + base + " y"}, base + "$"},
        {{"p1 " + base, "p2 " + base + "$"}, base + "$$"},
    };
    for (const auto& c : cases) {
        EMAIL mail("a@example.org", "b@example.net", "s", "body", "mx.test");
        for (const auto& p : c.parts) mail.Parts.AddItem(STRING(p.c_str()));
        Lines lines = SplitCrLf(mail.CreateMailString().Printable());
        // The MIME headers follow the four usual ones directly, so the comparison starts at index
        // 4. The body becomes the first part, each added part follows its own delimiter, and the
        // last delimiter carries a trailing "--".
        Lines expected = {"Content-Type: multipart/mixed; boundary=\"" + c.boundary + "\"",
                          "MIME-Version: 1.0",
                          "",
                          "This is a multi-part MIME message",
                          "Please use a MIME compliant mail",
                          " reader to display this message.",
                          "",
                          "--" + c.boundary,
                          "Content-Type: text/plain",
                          "",
                          "body",
                          ""};
        // SplitCrLf keeps the empty line between a part's header and its content, so the part is
        // expected unchanged, only broken into lines.
        for (const auto& p : c.parts) {
            expected.push_back("--" + c.boundary);
            for (const auto& l : SplitCrLf(p)) expected.push_back(l);
        }
        expected.push_back("--" + c.boundary + "--");
        expected.push_back("");
        ASSERT_GT(lines.size(), 4u);
        EXPECT_EQ(Lines(lines.begin() + 4, lines.end()), expected) << c.boundary;
    }
}

TEST(MailText, BoundaryOfSixtyFourCharactersIsAnAssertion)
{
    // A part holding the boundary followed by 32 "$" clashes with every longer candidate.
    std::string part = "x----=_Quendal_Mime_Part_08154711" + std::string(32, '$');
    char cwd[MAX_PATH], temp[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    GetTempPathA(MAX_PATH, temp);
    SetCurrentDirectoryA(temp);     // assert.log is written to the current directory
    BOOL savedNoAssert = gNoAssert;
    // With this flag set, the test relies on the failed assertion being logged while composition
    // goes on. The old value is restored before the checks, so that a failing check cannot leave
    // it changed.
    gNoAssert = TRUE;
    LOGCAPTURE log;
    EMAIL mail("a@example.org", "b@example.net", "s", "body", "mx.test");
    mail.Parts.AddItem(STRING(part.c_str()));
    Lines lines = SplitCrLf(mail.CreateMailString().Printable());
    gNoAssert = savedNoAssert;
    DeleteFileA("assert.log");
    SetCurrentDirectoryA(cwd);
    std::string text = log.Text();
    EXPECT_TRUE(Contains(text, "Condition: boundary.Length()<64")) << text;
    EXPECT_TRUE(Contains(text, "Location : email.cpp"));
    // After the assertion the boundary of 64 characters is used as it is.
    EXPECT_EQ(lines[4], "Content-Type: multipart/mixed; boundary=\"" + part.substr(1) + "\"");
}

// ---------------------------------------------------------------------------------------
// Conversation

TEST_F(MailTest, PlainMailRunsTheWholeConversation)
{
    EMAIL mail = Make();
    // Composed apart from the text that Converse() sends. The clock may move on between the two,
    // so the comparison below leaves out the "Date: " line.
    STRING text = mail.CreateMailString();
    OUTCOME r = Converse(mail, Server);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Error, "");
    // The "." stands among the commands because the server files the end of the data there, not
    // with the mail lines.
    EXPECT_EQ(Server.Commands(), (Lines{"EHLO example.net", "MAIL FROM:<sender@example.org>",
                                        "RCPT TO:<rcpt@example.net>", "DATA", ".", "QUIT"}));
    // The mail goes out line by line, and the "\n" put after it adds one empty line.
    Lines data = SplitCrLf(text.Printable());
    data.push_back("");
    Lines sent = Server.Data();
    ASSERT_EQ(sent.size(), data.size());
    for (size_t i = 0; i < data.size(); i++)
        if (data[i].rfind("Date: ", 0) != 0) {
            EXPECT_EQ(sent[i], data[i]);
        }
}

TEST(MailPort, HostWithoutPortUsesTheSmtpService)
{
    SMTPSERVER server(25);
    LOGCAPTURE log;
    EMAIL mail("sender@example.org", "rcpt@example.net", "s", "Hello", "127.0.0.1");
    // Port 25 may be taken or forbidden on this machine. The mail is then sent without looking at
    // the result, since whatever owns the port may answer, and only the logged destination is
    // checked.
    if (!server.Listening()) {
        char error[256];
        mail.SendMail(mail.CreateMailString(), error, sizeof(error), 2000);
        EXPECT_TRUE(Contains(log.Text(), "TCPIPIO::Resolv dest= 127.0.0.1:smtp,"));
        GTEST_SKIP() << "port 25 cannot be bound here; only the destination was checked";
    }
    OUTCOME r = Converse(mail, server);
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(Contains(log.Text(), "TCPIPIO::Resolv dest= 127.0.0.1:smtp, no_iptoname= 0\r\n"));
    EXPECT_EQ(server.Commands().front(), "EHLO example.net");
}

TEST(MailPort, ExplicitPortIsUsed)
{
    SMTPSERVER server(2525);
    if (!server.Listening()) GTEST_SKIP() << "port 2525 is taken";
    EMAIL mail("sender@example.org", "rcpt@example.net", "s", "Hello", " 127.0.0.1:2525 ");
    // Blanks around the host are gone after construction, while the port stays part of the value.
    EXPECT_STREQ(mail.SmtpHost.Printable(), "127.0.0.1:2525");
    OUTCOME r = Converse(mail, server);
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(server.Commands().back(), "QUIT");
}

TEST_F(MailTest, RefusedEhloFallsBackToHelo)
{
    // The key matches only EHLO, so HELO still gets its default 250. The refusal has two lines,
    // and the client must read both: a leftover "502 really" would be taken for the answer to
    // HELO.
    Server.Replies["EHLO"] = "502-not supported\r\n502 really";
    EMAIL mail = Make();
    OUTCOME r = Converse(mail, Server);
    EXPECT_TRUE(r.Ok) << r.Error;
    Lines commands = Server.Commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "EHLO example.net");
    EXPECT_EQ(commands[1], "HELO example.net");
    EXPECT_EQ(commands[2], "MAIL FROM:<sender@example.org>");
}

TEST_F(MailTest, Authentication)
{
    // The CRAM-MD5 answer for this user and password to the server's default CramChallenge: the
    // user name, a blank and the keyed digest in hex. Changing the challenge or the password makes
    // it wrong.
    const std::string tim = "tim b913a602c7eda7a495b4e6e7334d3890";
    // CRAM-MD5 is used only when the mail asks for it and the server offers it, in upper or lower
    // case. If it is asked for but only LOGIN is offered, LOGIN is used. If only CRAM-MD5 is
    // offered but not asked for, or the user or password is empty, the mail goes out without
    // authentication.
    struct {
        const char* user;
        const char* password;
        int cram;
        const char* ehlo;
        Lines expected;
    } cases[] = {
        {"joe", "s3cret!", 0, "250-x\r\n250 AUTH LOGIN CRAM-MD5",
         {"AUTH LOGIN", Base64("joe"), Base64("s3cret!")}},
        {"tim", "tanstaaftanstaaf", 1, "250-x\r\n250-auth login cram-md5\r\n250 8BITMIME",
         {"AUTH CRAM-MD5", Base64(tim)}},
        {"tim", "tanstaaftanstaaf", 1, "250-x\r\n250 AUTH LOGIN", {"AUTH LOGIN", Base64("tim"), Base64("tanstaaftanstaaf")}},
        {"tim", "tanstaaftanstaaf", 0, "250-x\r\n250 AUTH CRAM-MD5", {}},
        {"joe", "", 0, "250-x\r\n250 AUTH LOGIN", {}},
        {"", "s3cret!", 0, "250-x\r\n250 AUTH LOGIN", {}},
    };
    for (const auto& c : cases) {
        // A server takes one connection only, so each case needs its own.
        SMTPSERVER server;
        ASSERT_TRUE(server.Listening());
        server.EhloReply = c.ehlo;
        EMAIL mail("sender@example.org", "rcpt@example.net", "s", "Hello", server.Destination().c_str());
        mail.User = c.user;
        mail.Password = c.password;
        mail.UseCramMd5 = c.cram;
        LOGCAPTURE log;
        OUTCOME r = Converse(mail, server);
        std::string logtext = log.Text();
        EXPECT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(AuthCommands(server.Commands()), c.expected) << c.user << "/" << c.password;
        // An empty password must be left out here, because an empty string is found in every text
        // and the check would fail.
        if (*c.password) {
            EXPECT_FALSE(Contains(logtext, c.password));
            EXPECT_FALSE(Contains(logtext, Base64(c.password)));
        }
        EXPECT_FALSE(Contains(logtext, Base64(tim)));
        // The masked line must appear exactly when credentials were sent, which also shows that
        // the log was written at all and the checks above were not met by an empty one.
        EXPECT_EQ(Contains(logtext, "TCP::WriteCmd ******\r\n"), !c.expected.empty());
    }
}

TEST_F(MailTest, AnonymousSenderHasAnEmptyReturnPath)
{
    // The name is matched without regard to case. It also decides the greeting: "EHLO anonymous"
    // is sent although the receiver has a domain that would otherwise be used.
    EMAIL mail = Make("ANONYMOUS");
    OUTCOME r = Converse(mail, Server);
    EXPECT_TRUE(r.Ok) << r.Error;
    Lines commands = Server.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "EHLO anonymous");
    EXPECT_EQ(commands[1], "MAIL FROM:<>");
}

TEST(MailDomain, HeloDomainChoice)
{
    // An explicit HeloDomain wins, then the receiver's domain. A receiver without "@" leaves none,
    // so the built-in name is sent.
    struct {
        const char* receiver;
        const char* helodomain;
        const char* expected;
    } cases[] = {
        {"rcpt@example.net", "", "EHLO example.net"},
        {"rcpt@example.net", "client.test", "EHLO client.test"},
        {"postmaster", "", "EHLO quendal.example"},
    };
    for (const auto& c : cases) {
        SMTPSERVER server;
        ASSERT_TRUE(server.Listening());
        EMAIL mail("sender@example.org", c.receiver, "s", "Hello", server.Destination().c_str());
        mail.HeloDomain = c.helodomain;
        OUTCOME r = Converse(mail, server);
        EXPECT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(server.Commands().front(), c.expected);
    }
}

TEST_F(MailTest, BodyLineOfOneDotDoesNotEndTheMail)
{
    EMAIL mail = Make("sender@example.org", "first\n.\nkeep  \nlast");
    OUTCOME r = Converse(mail, Server);
    EXPECT_TRUE(r.Ok) << r.Error;
    Lines data = Server.Data();
    // The last six lines are the four body lines, the empty line that closes the composed text,
    // and the one added by the line end sent after it.
    Lines tail(data.end() - 6, data.end());
    EXPECT_EQ(tail, (Lines{"first", ". ", "keep", "last", "", ""}));
    // A bare dot would have ended the data early, and "keep" and "last" would then show up here as
    // commands.
    EXPECT_EQ(Server.Commands(), (Lines{"EHLO example.net", "MAIL FROM:<sender@example.org>",
                                        "RCPT TO:<rcpt@example.net>", "DATA", ".", "QUIT"}));
}

TEST_F(MailTest, NoAnswerToTheFinalDotIsATimeout)
{
    Server.DataEndReply = SMTPSERVER::kSilent;
    EMAIL mail = Make();
    // This limit applies to the reply after the final dot, apart from the 5000 ms that Converse()
    // passes for the rest, and keeps the test short. The client then hangs up without QUIT, which
    // ends the server's thread.
    mail.FinalReplyTimeout = 300;
    OUTCOME r = Converse(mail, Server);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "Timeout reading server reply");
    EXPECT_EQ(Server.Commands().back(), ".");
}

TEST(MailRecipients, OnlyTheLastReplyCounts)
{
    // The keys reach as far as the "@", so each refuses just one of the two recipients. A refused
    // first one is covered by the 250 for the second, and the mail goes out. A refused last one
    // ends the conversation before DATA, and its reply becomes the error text.
    struct {
        const char* refused;
        BOOL ok;
        const char* error;
        const char* last;
    } cases[] = {
        {"RCPT TO:<rcpt@", TRUE, "", "QUIT"},
        {"RCPT TO:<second@", FALSE, "550 no such user", "RCPT TO:<second@example.net>"},
    };
    for (const auto& c : cases) {
        SMTPSERVER server;
        ASSERT_TRUE(server.Listening());
        server.Replies[c.refused] = "550 no such user";
        EMAIL mail("sender@example.org", "rcpt@example.net", "s", "Hello", server.Destination().c_str());
        mail.Receivers.AddItem(STRING("second@example.net"));
        OUTCOME r = Converse(mail, server);
        EXPECT_EQ(r.Ok, c.ok);
        EXPECT_EQ(r.Error, c.error);
        EXPECT_EQ(server.Commands().back(), c.last);
    }
}

TEST_F(MailTest, RejectedSenderEndsWithTheReplyLine)
{
    Server.Replies["MAIL FROM"] = "553 5.7.1 sender rejected";
    EMAIL mail = Make();
    LOGCAPTURE log;
    OUTCOME r = Converse(mail, Server);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "553 5.7.1 sender rejected");
    // The client gives up without sending RCPT or QUIT, so the refused command is the last one
    // recorded.
    EXPECT_EQ(Server.Commands().back(), "MAIL FROM:<sender@example.org>");
    EXPECT_TRUE(Contains(log.Text(), "TCP::WriteCmd returned 553 5.7.1 sender rejected\r\n"));
}

// The client connects to the first address only; the "localhost" form is only meaningful
// where that name resolves to 127.0.0.1 first (machines without a hosts file differ).
bool LocalhostResolves()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = NULL;
    bool first = false;
    if (getaddrinfo("localhost", "25", &hints, &result) == 0 && result) {
        first = result->ai_family == AF_INET &&
                ((sockaddr_in*)result->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        freeaddrinfo(result);
    }
    WSACleanup();
    return first;
}

TEST(MailConnect, ConnectionErrorsReachTheCaller)
{
    // A port that was free a moment ago refuses the connection.
    std::string closed;
    {
        // Leaving the block destroys the probe and closes its listener, so the port number is
        // known but nobody listens there. The probe is never started, so its destructor has no
        // thread to wait for.
        SMTPSERVER probe;
        ASSERT_TRUE(probe.Listening());
        closed = probe.Destination();
    }
    struct {
        std::string host;
        const char* prefix;
    } cases[] = {
        {"no-such-host.invalid", "Host not found. ("},
        {closed, "No response. ("},
    };
    for (const auto& c : cases) {
        LOGCAPTURE log;
        EMAIL mail("sender@example.org", "rcpt@example.net", "s", "Hello", c.host.c_str());
        char error[256];
        EXPECT_FALSE(mail.Send(error));
        std::string text = error;
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        // The prefix and the closing ")" alone make strlen + 1 characters, so a longer text means
        // there is at least one character of detail between the brackets.
        EXPECT_GT(text.size(), strlen(c.prefix) + 1) << "no detail: " << text;
        EXPECT_EQ(text.back(), ')');
        EXPECT_TRUE(Contains(log.Text(), "EMAIL::SendMail error: " + text + "\r\n"));
    }

    EMAIL mail("sender@example.org", "rcpt@example.net", "s", "Hello", "no-such-host.invalid");
    // Twelve bytes hold eleven characters and the terminator, so the message is cut after "Host
    // not fo".
    char small[12];
    EXPECT_FALSE(mail.SendMail(mail.CreateMailString(), small, sizeof(small), 1000));
    EXPECT_STREQ(small, "Host not fo");
}

// ---------------------------------------------------------------------------------------
// TCP client

TEST(TcpClient, DestinationForms)
{
    // Without a port the client goes to 23. Octets may have leading zeros, which must not be read
    // as octal, stray characters before the address are skipped, and a blank can stand in for the
    // colon before the port. An IPv6 address needs brackets to set its own colons apart from that
    // of the port.
    struct {
        const char* listen;
        int port;          // 0: any free port, given to the destination as %d
        const char* destination;
    } cases[] = {
        {"127.0.0.1", 23, "127.0.0.1"},
        {"127.0.0.1", 0, "127.000.000.001:%d"},
        {"127.0.0.1", 0, " :*#127.0.0.1 %d"},
        {"127.0.0.1", 0, "localhost:%d"},
        {"::1", 0, "[::1]:%d"},
    };
    for (const auto& c : cases) {
                if (strncmp(c.destination, "localhost", 9) == 0 && !LocalhostResolves()) {
            printf("skipped %s: localhost does not resolve to 127.0.0.1 first here\n", c.destination);
            continue;
        }
        SMTPSERVER server(c.port, c.listen);
        if (!server.Listening()) {
            ADD_FAILURE() << "cannot listen on " << c.listen << " port " << c.port;
            continue;
        }
        server.Start();
        char destination[64];
        // The destination serves as the format, so the port fills "%d". The form without "%d"
        // simply ignores the extra argument.
        snprintf(destination, sizeof(destination), c.destination, server.Port());
        TCPIPIO connection;
        EXPECT_TRUE(connection.MakeCall(destination)) << destination << ": "
                                                       << connection.GetProperty("LASTERRORSTRING").Printable();
        char line[64];
        EXPECT_TRUE(TCP::ReadLine(&connection, line, sizeof(line), 5000)) << destination;
        EXPECT_STREQ(line, "220 mail.test ESMTP");
        // No QUIT is sent here, so it is the dropped connection that ends the server's read loop
        // and lets Join() succeed.
        EXPECT_TRUE(connection.DropCall());
        EXPECT_TRUE(server.Join());
    }
}

TEST(TcpClient, LastErrorTexts)
{
    TCPIPIO connection;
    // Property names are found in any case: this spelling and the capitals used below reach the
    // same value.
    EXPECT_STREQ(connection.GetProperty("lastErrorString").Printable(), "No Error");
    EXPECT_TRUE(connection.GetProperty("PEER").IsNull());
    struct {
        int code;
        const char* text;
    } cases[] = {
        {4096, "No response. (why)"},
        {4097, "No TCP/IP socket or service. (why)"},
        {4098, "Host not found. (why)"},
        {4099, "Remote disconnected"},
        {4100, "Recv failed"},
        {4101, "599"},
        {0, "No Error"},
    };
    // Set once for all cases: the first three codes add it in brackets, while the others give
    // their text without it.
    connection.LastErrorDetail = "why";
    for (const auto& c : cases) {
        connection.LastError = c.code;
        EXPECT_STREQ(connection.GetProperty("LASTERRORSTRING").Printable(), c.text);
    }
}

TEST(TcpClient, ReadLineCutsAndNoticesTheClosedPeer)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Listening());
    server.Greeting = "22\r0 hello there";
    server.Start();
    TCPIPIO connection;
    ASSERT_TRUE(connection.MakeCall(server.Destination().c_str()));
    // Eight bytes leave room for seven characters a call. The first takes "22\r0 he" and shows six
    // after the carriage return is removed, the second takes "llo the", and the third gets "re"
    // and the line end. Nothing of a long line is lost between calls.
    char line[8];
    EXPECT_TRUE(TCP::ReadLine(&connection, line, sizeof(line), 5000));
    EXPECT_STREQ(line, "220 he");   // size - 1 bytes came in, then the carriage return went
    EXPECT_TRUE(TCP::ReadLine(&connection, line, sizeof(line), 5000));
    EXPECT_STREQ(line, "llo the");
    EXPECT_TRUE(TCP::ReadLine(&connection, line, sizeof(line), 5000));
    EXPECT_STREQ(line, "re");
    char reply[64];
    EXPECT_TRUE(TCP::WriteCmd(&connection, "QUIT", reply, sizeof(reply), 5000));
    EXPECT_STREQ(reply, "221 bye");
    // The server closes after its reply to QUIT. The next read must fail at once with an empty
    // buffer, not run into its time limit, and leave the connection marked as closed.
    EXPECT_FALSE(TCP::ReadLine(&connection, reply, sizeof(reply), 5000));
    EXPECT_STREQ(reply, "");
    EXPECT_FALSE(connection.DevIsConnected());
    EXPECT_STREQ(connection.GetProperty("LASTERRORSTRING").Printable(), "Remote disconnected");
    EXPECT_TRUE(server.Join());
}

TEST(TcpClient, CommandsHideSecretsInTheLog)
{
    // The keyword is found in any case and also behind a tag, and is shown as typed. All that
    // follows it is hidden, including the user name after LOGIN. "AUTH LOGIN" has nothing behind
    // it and stays whole.
    struct {
        const char* command;
        const char* shown;
    } cases[] = {
        {"PASS hunter2", "PASS ******"},
        {"pass hunter2", "pass ******"},
        {"a1 IMAP LOGIN bob hunter2", "a1 IMAP LOGIN ******"},
        {"AUTH LOGIN", "AUTH LOGIN"},
        {"USER bob", "USER bob"},
    };
    for (const auto& c : cases) EXPECT_STREQ(TCP::MaskCommand(c.command).Printable(), c.shown);

    SMTPSERVER server;
    ASSERT_TRUE(server.Listening());
    server.Start();
    LOGCAPTURE log;
    {
        // The connection lives only in this block. No QUIT is sent, so its end is what lets the
        // server's thread finish before the Join() below.
        TCPIPIO connection;
        ASSERT_TRUE(connection.MakeCall(server.Destination().c_str()));
        char reply[64];
        TCP::ReadLine(&connection, reply, sizeof(reply), 5000);
        EXPECT_TRUE(TCP::WriteCmd(&connection, "PASS hunter2", reply, sizeof(reply), 5000));
        EXPECT_STREQ(reply, "500 unknown command");
        // "opensesame" has no keyword to recognise it by, so the last argument asks for the whole
        // line to be hidden.
        EXPECT_TRUE(TCP::WriteCmd(&connection, "opensesame", reply, sizeof(reply), 5000, TRUE));
        EXPECT_TRUE(TCP::WriteCmd(&connection, "NOOP"));
    }
    EXPECT_TRUE(server.Join());
    std::string text = log.Text();
    EXPECT_TRUE(Contains(text, "TCP::WriteCmd PASS ******\r\n"));
    EXPECT_TRUE(Contains(text, "TCP::WriteCmd ******\r\n"));
    EXPECT_TRUE(Contains(text, "TCP::WriteCmd NOOP\r\n"));
    EXPECT_FALSE(Contains(text, "hunter2"));
    EXPECT_FALSE(Contains(text, "opensesame"));
    // The server received the real text, so the masking touches only the log.
    EXPECT_EQ(server.Commands(), (Lines{"PASS hunter2", "opensesame", "NOOP"}));
}

}  // namespace
