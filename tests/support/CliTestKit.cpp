/*
 * Runs the command-line tool inside the test process and gets its click list by playing a whole
 * test on a headless host.
 */
#include "tests/support/CliTestKit.h"

#include "tests/support/TestHosts.h"
#include "tools/cli/CliWorkbook.h"

CliResult Cli(QStringList args)
{
    EnableCliWorkbooks(); // as tintoral-cli-documents, which writes them
    args.prepend(QStringLiteral("tintoral-cli"));
    return RunCli(args);
}

QString FullTestClicks(std::uint32_t seconds)
{
    HeadlessHost host;
    host.seconds = seconds;
    PlayWholeTest(host);
    QStringList tokens;
    // Other events, such as the clock, are not clicks.
    for (const TRecordEvent& event : host.Session.Record.events)
        if (event.kind == TRecordEvent::Choice)
            tokens.append(QString::number(event.value));
    return tokens.join(u',');
}
