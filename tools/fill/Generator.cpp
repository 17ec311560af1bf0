#include "tools/fill/Generator.h"

#include "session/HeadlessHost.h"
#include "register/FinishedTest.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// A host with a person's clock: the time from cards showing to a choice is drawn, not
// waited for.
class PersonHost final : public HeadlessHost {
public:
    // Stands still except when think() in MakeTest moves it, so a choice takes exactly the drawn
    // time however fast the loop runs.
    qint64 MonotonicMilliseconds() override { return clockMs; }

    qint64 clockMs = 1000;
};

// The first twelve are women's names. MakeSubject tells the sex by index, so a new name must go
// into its own half and the 12 there must follow.
const char* const FirstNames[] = {"Анна", "Мария", "Елена", "Ольга", "Наталья", "Татьяна", "Ирина", "Светлана",
                                  "Юлия", "Ксения", "Дарья", "Алёна", "Александр", "Сергей", "Дмитрий", "Андрей",
                                  "Алексей", "Максим", "Иван", "Михаил", "Никита", "Артём", "Егор", "Пётр"};
// Each must form its feminine by adding "а", as "Иванов" becomes "Иванова"; MakeSubject knows no
// other ending.
const char* const Surnames[] = {"Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов",
                                "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев",
                                "Семёнов", "Егоров", "Павлов", "Козлов", "Степанов", "Николаев", "Орлов", "Зайцев"};
const char* const CodePrefixes[] = {"Сб-", "Гр.", "Кл. 9А №", "HR-", "Спорт ", "Пац. "};
const char* const Notes[] = {"Сборная по лёгкой атлетике, подготовительный период.",
                             "Направлен школьным психологом; повтор через месяц.",
                             "Кандидат на должность менеджера, собеседование.",
                             "Коррекционная программа, второй этап.",
                             "Просил результаты по почте."};

} // namespace

Subject TestGenerator::MakeSubject()
{
    Subject s;
    ++m_subjects;
    if (Chance(0.7)) {
        const int first = Below(int(std::size(FirstNames)));
        const bool female = first < 12;
        QString surname = QString::fromUtf8(Surnames[Below(int(std::size(Surnames)))]);
        if (female)
            surname += u'а';
        s.name = surname + u' ' + QString::fromUtf8(FirstNames[first]);
        s.sex = Chance(0.8) ? (female ? QStringLiteral("ж") : QStringLiteral("м")) : QString();
    } else {
        // The number added below completes the code: "Гр." for the twelfth subject becomes "Гр.
        // 12".
        s.name = QString::fromUtf8(CodePrefixes[Below(int(std::size(CodePrefixes)))]);
        s.sex = Chance(0.3) ? (Chance(0.5) ? QStringLiteral("ж") : QStringLiteral("м")) : QString();
    }
    // Names are unique in one generator so that a subject can be found by name.
    s.name += QStringLiteral(" %1").arg(m_subjects);
    if (Chance(0.8))
        s.birthYear = 1950 + Below(63);
    if (Chance(0.2))
        s.note = QString::fromUtf8(Notes[Below(int(std::size(Notes)))]);
    return s;
}

Person TestGenerator::MakePerson()
{
    Person p;
    std::iota(std::begin(p.eight), std::end(p.eight), 0);
    std::shuffle(std::begin(p.eight), std::end(p.eight), m_rng);
    // Each row is a permutation of 0-3. Six pairs among four colours give wins of 3, 2, 1 and 0
    // when the order is strict, so the wanted tallies never contradict each other.
    for (auto& row : p.four) {
        std::iota(std::begin(row), std::end(row), 0);
        std::shuffle(std::begin(row), std::end(row), m_rng);
    }
    // Most people answer steadily; a few are careless enough to meet the dialog often.
    static const double noises[] = {0.0, 0.01, 0.02, 0.03, 0.05, 0.08, 0.15};
    p.noise = noises[Below(int(std::size(noises)))];
    return p;
}

QDateTime TestGenerator::MakeMoment()
{
    const qint64 from = QDateTime(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // The end itself is never drawn: the latest moment is one second before 31 December begins.
    // The span, about 442 million seconds, fits the 32-bit modulus.
    const qint64 to = QDateTime(QDate(2025, 12, 31), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(from + qint64(m_rng() % std::uint32_t(to - from)), Qt::UTC);
}

StoredTest TestGenerator::MakeTest(const Person& person, const QDateTime& moment, std::optional<qint64> subjectId,
                                   TextGender gender)
{
    // The mood of the day: two neighbours of the liking may trade places.
    Person today = person;
    for (int n = Below(3); n > 0; --n) {
        const int i = Below(7);
        std::swap(today.eight[i], today.eight[i + 1]);
    }
    for (auto& row : today.four)
        if (Chance(0.2))
            std::swap(row[Below(4)], row[Below(4)]);

    // Most tests are taken in Moscow time, some elsewhere in Russia.
    static const int offsetsHours[] = {3, 3, 3, 3, 3, 2, 4, 5, 7, 10};
    const int offset = offsetsHours[Below(int(std::size(offsetsHours)))] * 3600;
    // People take the test in working hours of their own clock.
    const QDateTime local = moment.toOffsetFromUtc(offset);
    const QDateTime when(local.date(), QTime(8 + Below(11), Below(60), Below(60)), Qt::OffsetFromUTC, offset);

    PersonHost host;
    host.seconds = std::uint32_t(when.toSecsSinceEpoch());
    host.moment = when;
    host.locale = QLocale(QLocale::Russian, QLocale::Russia);

    auto think = [&](double medianMs) {
        const double ms = medianMs * std::exp(std::normal_distribution<double>(0, 0.5)(m_rng));
        host.clockMs += qint64(std::clamp(ms, 150.0, 30000.0));
    };
    auto eightRank = [&](TColor c) {
        for (int i = 0; i < 8; ++i)
            if (EightColours[today.eight[i]] == c)
                return 8 - i;
        return 0;
    };
    auto fourRank = [&](int row, TColor c) {
        for (int k = 0; k < 4; ++k)
            if (Palette[FourColourPalette[row][k]] == c)
                return today.four[row][k];
        return 0;
    };

    StartTest(host);
    for (int guard = 0; host.state != HeadlessHost::State::Report && guard < 2000; ++guard) {
        if (host.state == HeadlessHost::State::Idle) { // the dialog's "stop": start again
            StartTest(host);
            continue;
        }
        const int section = SectionOfStep(host.Step);
        // What the next contradiction dialog is answered, should it come.
        host.answers = {Chance(0.5) ? AnswerRepeat : Chance(0.9) ? AnswerContinue : Chance(0.5) ? AnswerStop : NoAnswer};
        if (section == 1) {
            int slot;
            do
                slot = Below(5);
            while (!host.visible[slot]);
            think(2500);
            host.Click(slot);
            continue;
        }
        const int a = section == 2 ? eightRank(host.colour[0]) : fourRank(section - 3, host.colour[0]);
        const int b = section == 2 ? eightRank(host.colour[1]) : fourRank(section - 3, host.colour[1]);
        int slot = a > b ? 0 : 1;
        if (Chance(today.noise))
            slot = 1 - slot;
        think(section == 2 ? 1200 : 1500);
        host.Click(slot);
    }
    StoredTest test = FinishTest(host.Session, when, host.locale, gender).stored;
    test.subjectId = subjectId;
    return test;
}

bool FillRegister(Register& reg, const FillOptions& options, const std::function<void(const StoredTest&)>& stored,
                  QString* error)
{
    TestGenerator gen(options.seed);
    auto fail = [&](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + reg.LastError();
        return false;
    };

    struct Known {
        qint64 id;
        TextGender gender; // of the subject's recorded sex
        Person person;
        QDateTime first;   // the first test
        qint64 spanSecs;   // over how long the person comes back
    };
    if (!options.durable && !reg.SetDurableCommits(false)) {
        if (error)
            *error = reg.LastError();
        return false;
    }

    std::vector<Known> people;
    for (int i = 0; i < options.subjects; ++i) {
        Subject s = gen.MakeSubject();
        // The same seed again adds tests to the subjects it made before.
        if (const std::optional<Subject> known = reg.FindSubjectByName(s.name))
            s = *known;
        else if (!reg.AddSubject(s))
            return fail(QStringLiteral("adding a subject"));
        const int years = gen.Random()() % 4;
        people.push_back({s.id, GenderOfSex(s.sex), gen.MakePerson(), gen.MakeMoment(), qint64(years) * 365 * 86400 + 30 * 86400});
    }

    const QDateTime lastMoment(QDate(2025, 12, 31), QTime(0, 0), Qt::UTC);
    // Who takes each test and when is drawn here, in order; the test itself is played by
    // a generator of its own, seeded from here, so that tests are played on several
    // threads and the same seed still fills the same register.
    struct Planned {
        std::optional<Person> stranger; // a test under "Без имени"
        const Known* known = nullptr;
        QDateTime moment;
        std::uint32_t seed = 0;
    };
    auto plan = [&]() {
        Planned p;
        if (people.empty() || gen.Random()() % 4 == 0) {
            p.stranger = gen.MakePerson();
            p.moment = gen.MakeMoment();
        } else {
            p.known = &people[gen.Random()() % people.size()];
            p.moment = p.known->first.addSecs(qint64(gen.Random()() % std::uint32_t(p.known->spanSecs)));
            if (p.moment > lastMoment) // the returns of a person first seen late go back in time
                p.moment = p.known->first.addSecs(-qint64(gen.Random()() % std::uint32_t(p.known->spanSecs)));
        }
        p.seed = gen.Random()();
        return p;
    };
    auto play = [](const Planned& p) {
        TestGenerator own(p.seed);
        StoredTest test = p.stranger ? own.MakeTest(*p.stranger, p.moment, std::nullopt)
                                     : own.MakeTest(p.known->person, p.moment, p.known->id, p.known->gender);
        // Written here, on the playing threads, rather than by the storing one.
        test.recordJson = RecordJsonText(test.record);
        return test;
    };

    // A durable fill stores test by test, a transaction each, as the application does.
    // Otherwise tests are played in batches on several threads and each batch is stored in
    // one transaction while the next batch plays.
    const int batchSize = options.durable ? 1 : 2000;
    const int threads = options.durable ? 1 : std::max(1, options.threads);
    struct Batch {
        std::vector<Planned> planned;
        QList<StoredTest> tests;
        qint64 first = 0; // the number of its first test, from 0
    };
    // Plans the batch that starts at test `n` (empty when the fill is done).
    auto planBatch = [&](qint64 n, Batch& b) {
        const qint64 size = options.count < 0 ? batchSize : std::min<qint64>(batchSize, options.count - n);
        b.planned.clear();
        for (qint64 k = 0; k < size; ++k)
            b.planned.push_back(plan());
        // The tests stored from this batch before are let go by the playing threads, each as
        // it plays the test that takes its place: freeing thousands of tests here would cost
        // the storing thread as much as storing them.
        b.tests.resize(size);
        b.first = n;
    };
    // Plays a planned batch on the threads, started here and joined by the caller.
    std::atomic<qint64> next{0};
    std::vector<std::thread> workers;
    auto startPlaying = [&](Batch& b) {
        next = 0;
        const qint64 size = qint64(b.planned.size());
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&b, &next, size, &play] {
                for (qint64 k; (k = next++) < size;)
                    b.tests[k] = play(b.planned[size_t(k)]);
            });
    };
    auto joinPlaying = [&] {
        for (std::thread& w : workers)
            w.join();
        workers.clear();
    };
    auto store = [&](const Batch& b) {
        const qint64 size = b.tests.size();
        if (!reg.StoreAll(b.tests, threads))
            return fail(size == 1 ? QStringLiteral("storing test %1").arg(b.first + 1)
                                  : QStringLiteral("storing tests %1 to %2").arg(b.first + 1).arg(b.first + size));
        if (stored)
            for (const StoredTest& test : b.tests)
                stored(test);
        return true;
    };

    Batch playing, storing;
    planBatch(0, playing);
    QElapsedTimer phase;
    phase.start();
    startPlaying(playing);
    joinPlaying();
    if (options.timings)
        options.timings->playingNs += phase.nsecsElapsed();
    while (!playing.tests.isEmpty()) {
        std::swap(playing, storing);
        const qint64 after = storing.first + storing.tests.size();
        if (options.count < 0 || after < options.count) {
            planBatch(after, playing);
            startPlaying(playing);
        } else {
            playing.planned.clear();
            // Let go on a thread of its own while the last batch is stored.
            workers.emplace_back([done = std::move(playing.tests)]() mutable { done.clear(); });
            playing.tests = {};
        }
        phase.restart();
        const bool ok = store(storing);
        if (options.timings)
            options.timings->storingNs += phase.nsecsElapsed();
        phase.restart();
        joinPlaying(); // the threads end their batch even when storing failed
        if (options.timings)
            options.timings->playingNs += phase.nsecsElapsed();
        if (!ok)
            return false;
    }
    return true;
}
