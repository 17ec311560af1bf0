/*
 * Runs the command-line tool in process, with the program name put before the arguments, and turns
 * a played test's recorded choices into a comma-separated click list.
 */
#include "tests/support/CliTestKit.h"

#include "tests/support/TestHosts.h"

CliResult Cli(QStringList args)
{
    args.prepend(QStringLiteral("tintoral-cli"));
    return RunCli(args);
}

QString FullTestClicks(std::uint32_t seconds)
{
    HeadlessHost host;
    host.seconds = seconds;
    PlayWholeTest(host);
    QStringList tokens;
    for (const TRecordEvent& event : host.Session.Record.events)
        if (event.kind == TRecordEvent::Choice)
            tokens.append(QString::number(event.value));
    return tokens.join(u',');
}
