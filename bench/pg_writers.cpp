// Writers storing into one server register at once, as workstations and link servers do:
// each writer its own connection, one test a transaction, a few sent twice as after a lost
// acknowledgement. Prints stores per second, the median and p99 of one store, and how many
// tests were lost or kept twice (both must be 0). Asserts nothing.
//   pg_writers --server postgresql://USER@HOST[:PORT]/DBNAME [--writers 8] [--tests 200] [--seconds 120]
// The database should be empty (tools/pg-test-cluster.sh start DIR makes one); the password
// comes from libpq's own places (PGPASSFILE).
#include "register/Register_p.h"
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("server"), QStringLiteral("The server register."), QStringLiteral("address")},
                       {QStringLiteral("writers"), QStringLiteral("Writers at once (default 8)."), QStringLiteral("n"), QStringLiteral("8")},
                       {QStringLiteral("tests"), QStringLiteral("Tests each writer stores (default 200)."), QStringLiteral("n"), QStringLiteral("200")},
                       {QStringLiteral("seconds"), QStringLiteral("Bound on the storing (default 120)."), QStringLiteral("s"), QStringLiteral("120")}});
    parser.process(app);
    const QString address = parser.value(QStringLiteral("server"));
    const int writers = std::clamp(parser.value(QStringLiteral("writers")).toInt(), 1, 64);
    const int each = std::clamp(parser.value(QStringLiteral("tests")).toInt(), 1, 100000);
    const qint64 bound = std::clamp(parser.value(QStringLiteral("seconds")).toLongLong(), qint64(1), qint64(3600)) * 1000;
    if (address.isEmpty()) {
        std::fputs("pg_writers: --server ADDRESS is required\n", stderr);
        return 2;
    }
    QString error;
    std::unique_ptr<Register> check = Register::Open(address, &error);
    if (!check) {
        std::fprintf(stderr, "pg_writers: %s\n", qPrintable(error));
        return 2;
    }
    const qint64 before = check->CountTests({}).value_or(-1);

    std::mutex lock;
    std::vector<double> latencies;
    QSet<QUuid> sent;
    std::atomic<int> ready{0}, failures{0};
    std::atomic<bool> go{false};
    QElapsedTimer wall;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            // The tests are played before the storing starts: only the stores are timed.
            TestGenerator gen(1000 + std::uint32_t(w));
            std::vector<StoredTest> tests;
            for (int k = 0; k < each; ++k)
                tests.push_back(gen.MakeTest(gen.MakePerson(), gen.MakeMoment(), std::nullopt));
            QString why;
            std::unique_ptr<Register> reg = Register::Open(address, &why);
            ++ready;
            while (!go)
                std::this_thread::yield();
            if (!reg) {
                std::fprintf(stderr, "pg_writers: %s\n", qPrintable(why));
                ++failures;
                return;
            }
            std::vector<double> mine;
            QSet<QUuid> ids;
            for (int k = 0; k < each && wall.elapsed() < bound; ++k) {
                // Every twentieth test is sent again, as after an acknowledgement lost on the way.
                const StoredTest& test = k % 20 == 19 ? tests[size_t(k - 1)] : tests[size_t(k)];
                QElapsedTimer one;
                one.start();
                if (!reg->Store(test)) {
                    std::fprintf(stderr, "pg_writers: %s\n", qPrintable(reg->LastError()));
                    ++failures;
                    continue;
                }
                mine.push_back(one.nsecsElapsed() / 1e6);
                ids.insert(test.id);
            }
            std::lock_guard<std::mutex> guard(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            sent.unite(ids);
        });
    while (ready < writers)
        std::this_thread::yield();
    wall.start();
    go = true;
    for (std::thread& t : threads)
        t.join();
    const double seconds = wall.nsecsElapsed() / 1e9;

    // Every acknowledged test is there once, and nothing else came.
    QSqlDatabase db = RegisterConnection(*check);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM tests")) || !q.next()) {
        std::fprintf(stderr, "pg_writers: %s\n", qPrintable(SqlErrorLine(q.lastError())));
        return 2;
    }
    // The id is the key: a test sent again is kept once, and a row beyond the tests
    // acknowledged would be one kept twice under another id.
    const qint64 rows = q.value(0).toLongLong() - before;
    qint64 lost = 0;
    for (const QUuid& id : std::as_const(sent))
        if (!check->Find(id))
            ++lost;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(share * double(latencies.size())))];
    };
    std::printf("%d writers at once, %zu stores (%lld distinct tests) in %.2f s: %.0f stores/s; one store median %.2f ms,"
                " p99 %.2f ms; lost %lld, kept twice %lld, failed stores %d\n",
                writers, latencies.size(), qint64(sent.size()), seconds, double(latencies.size()) / seconds, at(0.5),
                at(0.99), lost, rows - qint64(sent.size()), failures.load());
    return 0;
}
