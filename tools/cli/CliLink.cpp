/*
 * Runs `link create`, `link list` and `link revoke`. RunLinkCommand picks the subcommand, checks
 * the number of arguments and the options it allows, then calls Create, List or Revoke. Each of
 * these checks its own values before opening the register, and works on the links through a
 * LinkTable over that register. Output is returned in a CliResult, and failures are thrown as
 * CliFailure.
 */
#include "tools/cli/CliLink.h"

#include "link/LinkToken.h"
#include "register/Links.h"
#include "tools/cli/CliRegister.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Code 2 stands for bad usage or a failed register operation, code 1 for something that was not
// found or a revocation that was refused.
[[noreturn]] void Throw(int code, const QString& message) { throw CliFailure{code, message}; }

QString Option(const QCommandLineParser& parser, const char* name) { return parser.value(QString::fromLatin1(name)); }

bool IsSet(const QCommandLineParser& parser, const char* name) { return parser.isSet(QString::fromLatin1(name)); }

// Looks at the options actually given, so one that belongs to another command is an error and not
// silently ignored.
void AllowOnly(const QCommandLineParser& parser, const QString& command, const QStringList& allowed)
{
    for (const QString& name : parser.optionNames())
        if (!allowed.contains(name))
            Throw(2, QStringLiteral("option --%1 does not apply to '%2'").arg(name, command));
}

// Qt writes no offset for a plain local time in ISO form, so the value is first tied to the offset
// valid at that moment. In a zone three hours ahead, 12:00 UTC becomes 15:00:00+03:00.
QString Local(const QDateTime& utc) { return utc.toLocalTime().toOffsetFromUtc(utc.toLocalTime().offsetFromUtc()).toString(Qt::ISODate); }

// Returns a subject or throws. An error left in the register means the lookup itself failed (code
// 2); without one the name is simply unknown (code 1).
Subject SubjectNamed(Register& reg, const QString& name)
{
    const std::optional<Subject> subject = reg.FindSubjectByName(name);
    if (!subject) {
        if (!reg.LastError().isEmpty())
            Throw(2, reg.LastError());
        Throw(1, QStringLiteral("not found: subject '%1'").arg(name));
    }
    return *subject;
}

// This machine: localhost, 127.0.0.0/8 or ::1 (QUrl gives an address's host in its
// canonical form, and a name in lower case).
bool IsLoopbackHost(const QString& host)
{
    static const QRegularExpression ipv4Loopback(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    // The leading dot in ".localhost" keeps out names that only end in the same letters, such as
    // "mylocalhost".
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) || host == QLatin1String("::1") ||
           ipv4Loopback.match(host).hasMatch();
}

// Makes a new token, hands its hash to the table and puts the token itself into the printed URL.
// List prints no URL, so this output is where the user gets it.
CliResult Create(const QCommandLineParser& parser)
{
    // Trimming serves only to detect a blank name; the lookup below uses the name as typed.
    if (!IsSet(parser, "subject") || Option(parser, "subject").trimmed().isEmpty())
        Throw(2, QStringLiteral("'link create' needs --subject NAME"));
    if (!IsSet(parser, "base-url"))
        Throw(2, QStringLiteral("'link create' needs --base-url URL, the address the page is reached at"));
    const QString baseText = Option(parser, "base-url");
    const std::optional<QUrl> base = LinkServiceRoot(baseText);
    if (!base)
        Throw(2, QStringLiteral("--base-url '%1': not an http:// or https:// address of a host").arg(baseText));
    // Seven days apply when --expires is absent.
    int days = 7;
    if (IsSet(parser, "expires")) {
        bool ok = false;
        days = Option(parser, "expires").toInt(&ok);
        // toInt clears ok for text that is not a number and for values too large for an int. 1 and
        // 365 are accepted, 0 and 366 are not.
        if (!ok || days < 1 || days > 365)
            Throw(2, QStringLiteral("--expires '%1': not a number of days from 1 to 365").arg(Option(parser, "expires")));
    }
    const std::unique_ptr<Register> reg = OpenCliRegister(parser);
    const Subject subject = SubjectNamed(*reg, Option(parser, "subject"));
    const QByteArray token = NewLinkToken();
    LinkTable links(*reg);
    // The expiry is counted from the current moment in UTC, not from midnight, and is turned into
    // local time only for display.
    const std::optional<Link> link = links.Create(subject.id, LinkTokenHash(token), QDateTime::currentDateTimeUtc().addDays(days));
    if (!link)
        Throw(2, links.LastError());
    const QString url = LinkPageUrl(*base, token);
    CliResult result;
    // Plain HTTP is for trying the service on this machine; anywhere else the subject's
    // answers would cross the network readable by anyone on the way.
    if (base->scheme() == QLatin1String("http") && !IsLoopbackHost(base->host()))
        result.err = QStringLiteral("warning: %1 is not https://: the subjects' answers would travel unencrypted; "
                                    "give the https:// address nginx serves the page at\n")
                         .arg(baseText)
                         .toUtf8();
    // The warning goes to err and the object to out, so the output stays valid JSON even when
    // there is a warning.
    result.out = QJsonDocument(QJsonObject{{"id", link->id}, {"url", url}, {"expires", Local(link->expires)}})
                     .toJson(QJsonDocument::Indented);
    return result;
}

// Builds text rows directly in the result, but collects JSON entries in an array that is written
// after the loop.
CliResult List(const QCommandLineParser& parser)
{
    const QString format = IsSet(parser, "format") ? Option(parser, "format") : QStringLiteral("json");
    if (format != QLatin1String("json") && format != QLatin1String("text"))
        Throw(2, QStringLiteral("--format '%1': 'link list' takes json, text").arg(format));
    const std::unique_ptr<Register> reg = OpenCliRegister(parser);
    // Stays empty without --subject. With it, an unknown name ends the command with an error
    // instead of an empty list.
    std::optional<qint64> subjectId;
    if (IsSet(parser, "subject"))
        subjectId = SubjectNamed(*reg, Option(parser, "subject")).id;
    LinkTable links(*reg);
    // No value means that the query failed. An empty list is a valid answer, printed as an empty
    // array in JSON and as nothing in text.
    const std::optional<QList<Link>> all = links.List(subjectId);
    if (!all)
        Throw(2, links.LastError());
    // Taken once, so that the states of all links are judged at the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CliResult result;
    QJsonArray entries;
    for (const Link& link : *all) {
        const QString state = LinkStateName(link.StateAt(now));
        // An empty string marks a link that is not finished; it is shown as "-" in text and as
        // null in JSON.
        const QString test = link.finished ? link.testId.toString(QUuid::WithoutBraces) : QString();
        if (format == QLatin1String("text")) {
            // Tab-separated, with the subject's name last, so that a tab inside a name could not
            // shift the other columns.
            result.out += (QStringList{QString::number(link.id), state, Local(link.created), Local(link.expires),
                                       test.isEmpty() ? QStringLiteral("-") : test, link.subjectName}
                               .join(u'\t')
                           + u'\n')
                              .toUtf8();
            continue;
        }
        entries.append(QJsonObject{{"id", link.id},
                                   {"subject", link.subjectName},
                                   {"state", state},
                                   {"created", Local(link.created)},
                                   {"expires", Local(link.expires)},
                                   {"test", test.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(test)}});
    }
    if (format == QLatin1String("json"))
        result.out = QJsonDocument(entries).toJson(QJsonDocument::Indented);
    return result;
}

CliResult Revoke(const QCommandLineParser& parser, const QString& idText)
{
    bool ok = false;
    // Text that is no number, or one too large for 64 bits, clears ok; zero and negative numbers
    // are refused with the same message.
    const qint64 id = idText.toLongLong(&ok);
    if (!ok || id < 1)
        Throw(2, QStringLiteral("'%1' is not a link id (a number)").arg(idText));
    const std::unique_ptr<Register> reg = OpenCliRegister(parser);
    LinkTable links(*reg);
    // The code depends on the wording of LastError(): a message containing " failed (" gives 2,
    // any other gives 1. Changing those messages in LinkTable can therefore change the code
    // reported here.
    if (!links.Revoke(id))
        Throw(links.LastError().contains(QLatin1String(" failed (")) ? 2 : 1, links.LastError());
    // Success prints nothing.
    return {};
}

} // namespace

CliResult RunLinkCommand(const QCommandLineParser& parser, const QStringList& positional)
{
    // value(1) gives an empty string when only `link` was typed, where indexing would go out of
    // range. That case reaches the Throw at the end.
    const QString sub = positional.value(1);
    const QString command = QStringLiteral("link ") + sub;
    const QString registerOption = QStringLiteral("register");
    if (sub == QLatin1String("create")) {
        if (positional.size() != 2)
            Throw(2, QStringLiteral("'%1' takes no arguments").arg(command));
        AllowOnly(parser, command, {registerOption, QStringLiteral("subject"), QStringLiteral("expires"), QStringLiteral("base-url")});
        return Create(parser);
    }
    if (sub == QLatin1String("list")) {
        if (positional.size() != 2)
            Throw(2, QStringLiteral("'%1' takes no arguments").arg(command));
        AllowOnly(parser, command, {registerOption, QStringLiteral("subject"), QStringLiteral("format")});
        return List(parser);
    }
    if (sub == QLatin1String("revoke")) {
        // This check also guarantees that positional[2] exists when it is read below.
        if (positional.size() != 3)
            Throw(2, QStringLiteral("'%1' takes exactly one ID").arg(command));
        AllowOnly(parser, command, {registerOption});
        return Revoke(parser, positional[2]);
    }
    // Throw never returns, so no return statement is needed after it.
    Throw(2, sub.isEmpty() ? QStringLiteral("'link' needs create, list or revoke")
                           : QStringLiteral("unknown link command '%1': use create, list or revoke").arg(sub));
}
