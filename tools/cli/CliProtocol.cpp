/*
 * Draws a stored test's protocol into a file. EnableCliProtocols gives ShowProtocol to the
 * register commands, whose Show calls it for pdf and odt with the register already open. A failure
 * leaves as a CliFailure; success returns an empty result, because the output is the file.
 */
#include "tools/cli/CliProtocol.h"

#include "protocol/DocumentFiles.h"
#include "protocol/Protocol.h"
#include "tools/cli/CliRegister.h"

#include <QGuiApplication>
#include <QSettings>

namespace {

[[noreturn]] void Throw(int code, const QString& message) { throw CliFailure{code, message}; }

// `register show ID --format pdf|odt --output FILE`: the test's protocol.
CliResult ShowProtocol(Register& reg, const QCommandLineParser& parser, const QString& idText, const QString& format)
{
    // The cast gives null without an application object and with a plain QCoreApplication alike,
    // so either one stops here, before anything is drawn.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        Throw(2, QStringLiteral("a protocol is drawn with fonts: it needs the tool started with a QGuiApplication"));
    ProtocolOptions options;
    options.dynamics = parser.isSet(QStringLiteral("dynamics"));
    // The application's own setting unless the command names another examiner.
    options.examiner = parser.isSet(QStringLiteral("examiner"))
                           ? parser.value(QStringLiteral("examiner")).trimmed()
                           : ExaminerName(QSettings(QStringLiteral("tintoral"), QStringLiteral("tintoral")));
    options.serverName = ProtocolServerName(&reg);
    const QUuid id = CliTestId(idText);
    // Find comes back empty for an unknown id and for a failed read. LastError tells them apart: 2
    // with the reason, else 1.
    if (!reg.Find(id)) {
        if (!reg.LastError().isEmpty())
            Throw(2, reg.LastError());
        Throw(1, QStringLiteral("not found: %1").arg(idText));
    }
    const QString error = SaveRegisterProtocols(reg, {id}, parser.value(QStringLiteral("output")),
                                                format == QLatin1String("odt") ? ProtocolFormat::Odt : ProtocolFormat::Pdf,
                                                options);
    if (!error.isEmpty())
        Throw(2, error);
    return {};
}

} // namespace

void EnableCliProtocols() { SetProtocolCommand(&ShowProtocol); }
