// One long-lived process that uses the register as the application does: its register is
// opened once and stays open, while it reads the list of subjects and a subject's tests,
// adds subjects, edits their notes, stores tests and sets conclusions, asks what waits in
// the outbox (the register window's bottom line) and checks the register's location (the
// connection dialog). Other programs write the same register meanwhile.
//
// Every write that succeeded is printed at once as one JSON line (an acknowledged record);
// a failure too, with its cause. Standard input steers it: "pause" (it finishes what it is
// doing and prints {"paused": true}), "go", "quit".
//
//   register_holder --register LOCATION --local FILE --seed N
#include "register/RussianReasons.h"
#include "register/SharedRegister.h"
#include "tools/fill/Generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex printing;

void Print(const QJsonObject& line)
{
    const std::lock_guard<std::mutex> lock(printing);
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

const char* CauseName(FailureCause cause)
{
    switch (cause) {
    case FailureCause::Busy: return "busy";
    case FailureCause::Damaged: return "damaged";
    case FailureCause::NotARegister: return "not a register";
    case FailureCause::DiskFull: return "disk full";
    case FailureCause::ReadOnly: return "read-only";
    default: return "other";
    }
}

void PrintFailure(const char* what, const Register& reg)
{
    Print({{"error", QString::fromLatin1(what)},
           {"cause", QString::fromLatin1(CauseName(ClassifyFailure(FailureOf(reg))))},
           {"reason", reg.LastError()}});
}

// The steering from standard input, read by a thread of its own.
struct Steering {
    std::mutex mutex;
    std::condition_variable changed;
    bool pause = false, quit = false;

    void Read()
    {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
            const std::lock_guard<std::mutex> lock(mutex);
            if (line == "pause")
                pause = true;
            else if (line == "go")
                pause = false;
            changed.notify_all();
        }
        // Told to quit, or standard input closed: the reading ends here.
        const std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        changed.notify_all();
    }

    // False once told to quit; while paused, waits.
    bool Continue()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (pause && !quit) {
            Print({{"paused", true}});
            changed.wait(lock, [&] { return !pause || quit; });
        }
        return !quit;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("register"), QStringLiteral("the register"), QStringLiteral("location")},
                       {QStringLiteral("local"), QStringLiteral("the local file with the outbox"), QStringLiteral("file")},
                       {QStringLiteral("seed"), QStringLiteral("seed of the generated tests"), QStringLiteral("n")}});
    parser.process(app);
    const QString location = parser.value(QStringLiteral("register"));
    const QString local = parser.value(QStringLiteral("local"));
    const std::uint32_t seed = parser.value(QStringLiteral("seed")).toUInt();

    SharedRegister shared(location, local);
    QString error;
    Register* reg = shared.Open(&error);
    if (!reg) {
        Print({{"error", "open"}, {"reason", error}});
        return 2;
    }
    Print({{"open", true}});

    Steering steering;
    std::thread reader([&] { steering.Read(); });

    TestGenerator gen(seed);
    const Person person = gen.MakePerson();
    QList<qint64> subjects;
    QList<QUuid> tests;
    int step = 0;
    while (steering.Continue()) {
        ++step;
        reg = shared.Open(&error); // as the application asks for it each time
        if (!reg) {
            Print({{"error", "open"}, {"reason", error}});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const int action = int(gen.Random()() % 8);
        switch (action) {
        case 0: { // the list of subjects, and one subject's tests
            const std::optional<QList<Subject>> all = reg->Subjects({}, Register::SubjectDetail::NamesOnly);
            if (!all) {
                PrintFailure("subjects", *reg);
                break;
            }
            if (!all->isEmpty()) {
                TestSelection hers;
                hers.subject = SubjectChoice::Of(all->at(int(gen.Random()() % all->size())).id);
                hers.limit = 50;
                if (!reg->ForEachTest(hers, TestParts::Summary, [](const StoredTest&) { return true; }))
                    PrintFailure("tests", *reg);
            }
            break;
        }
        case 1: { // a new subject
            Subject subject;
            subject.name = QStringLiteral("Держатель %1-%2").arg(seed).arg(step);
            if (!reg->AddSubject(subject)) {
                PrintFailure("add subject", *reg);
                break;
            }
            subjects.append(subject.id);
            Print({{"ack", "subject"}, {"id", subject.id}, {"name", subject.name}});
            break;
        }
        case 2: { // a note edited
            if (subjects.isEmpty())
                break;
            std::optional<Subject> subject = reg->FindSubject(subjects[int(gen.Random()() % subjects.size())]);
            if (!subject) {
                if (!reg->LastError().isEmpty())
                    PrintFailure("find subject", *reg);
                break;
            }
            subject->note = QStringLiteral("заметка %1").arg(step);
            if (!reg->UpdateSubject(*subject)) {
                PrintFailure("edit note", *reg);
                break;
            }
            Print({{"ack", "note"}, {"id", subject->id}, {"note", subject->note}});
            break;
        }
        case 3: { // a finished test stored, as the application stores one
            const std::optional<qint64> under =
                subjects.isEmpty() ? std::nullopt : std::optional<qint64>(subjects[int(gen.Random()() % subjects.size())]);
            StoredTest test = gen.MakeTest(person, gen.MakeMoment(), under);
            test.subjectName = under ? QStringLiteral("Держатель") : QString();
            const SharedRegister::Outcome outcome = shared.Store(test);
            if (outcome.kind == SharedRegister::Outcome::Failed) {
                Print({{"error", "store"}, {"reason", outcome.message}});
                break;
            }
            if (outcome.kind == SharedRegister::Outcome::Stored)
                tests.append(test.id);
            Print({{"ack", outcome.kind == SharedRegister::Outcome::Stored ? "test" : "queued"},
                   {"id", test.id.toString(QUuid::WithoutBraces)}});
            break;
        }
        case 4: { // a conclusion
            if (tests.isEmpty())
                break;
            const QUuid id = tests[int(gen.Random()() % tests.size())];
            const QString text = QStringLiteral("вывод %1").arg(step);
            if (!reg->SetConclusion(id, text)) {
                PrintFailure("conclusion", *reg);
                break;
            }
            Print({{"ack", "conclusion"}, {"id", id.toString(QUuid::WithoutBraces)}, {"text", text}});
            break;
        }
        case 5:
        case 6: { // the register window's bottom line: what waits in this computer's outbox
            QString why;
            if (!SharedRegister::OutboxServers(local, &why))
                Print({{"error", "outbox"}, {"reason", why}});
            break;
        }
        case 7: { // the connection dialog's check of the register in use
            const LocationCheck check = CheckRegisterLocation(location);
            if (!check.ok)
                Print({{"error", "check"}, {"reason", check.reason}});
            break;
        }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + gen.Random()() % 20));
    }
    reader.join(); // it has ended: the loop ends only once it has
    Print({{"quit", true}});
    return 0;
}
