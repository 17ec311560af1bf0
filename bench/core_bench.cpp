// Figures for the core: one whole simulated test through the sequencer, composing a
// full report, one catalogue lookup. Prints times; asserts nothing.
#include "session/Sequencer.h"
#include "report/ReportComposer.h"
#include "scoring/Lusher.h"
#include "tests/support/TestHosts.h"
#include "texts/Text.h"

#include <benchmark/benchmark.h>

namespace {

void WholeTestThroughTheSequencer(benchmark::State& state)
{
    // The counter starts at 0 and grows by one an iteration, so the runs go through the shuffles
    // seeded 0, 1, 2 and so on instead of timing a single one.
    std::uint32_t seconds = 0;
    for (auto _ : state) {
        // A fresh host for each iteration keeps one test's state out of the next; its construction
        // is therefore part of the time.
        RecordingHost host;
        host.seconds = seconds++;
        PlayWholeTest(host);
        benchmark::DoNotOptimize(host.Session.TestResults.Scores[0]);
    }
}
BENCHMARK(WholeTestThroughTheSequencer);

void ComposeFullReport(benchmark::State& state)
{
    RecordingHost host;
    // Played once before the loop, so only the composing is timed.
    PlayWholeTest(host);
    const QDateTime moment(QDate(2011, 1, 5), QTime(9, 7, 3));
    const QLocale locale(QLocale::Russian, QLocale::Russia);
    for (auto _ : state) {
        const ComposedReport composed = ComposeReportOf(host.Session.TestResults, moment, locale);
        benchmark::DoNotOptimize(composed.lines.Lines().size());
    }
}
BENCHMARK(ComposeFullReport);

void FindTextLastKey(benchmark::State& state)
{
    const char* key = TextCatalogue[TextCatalogueSize - 1].key; // the whole scan
    for (auto _ : state)
        benchmark::DoNotOptimize(FindText(key));
}
BENCHMARK(FindTextLastKey);

void FindTextMissingKey(benchmark::State& state)
{
    // This key must stay absent from the catalogue, or the figure would be that of a hit.
    for (auto _ : state)
        benchmark::DoNotOptimize(FindText("12|1111"));
}
BENCHMARK(FindTextMissingKey);

} // namespace

BENCHMARK_MAIN();
