// Reads every text the scripted dialogs showed during the window tests (the JSON lines that
// ScriptedDialogs leaves in the folder TINTORAL_SHOWN_TEXTS) and fails on any that is not
// Russian or carries an English reason: a text without a Cyrillic letter, or with a Latin
// word that is not one of the names the windows use (the program's, the server's, a file's).
// What stands in «» is the user's own (a file, a name) and is not read.
//
//   window_texts_check FOLDER
// exits 0 when every text is Russian, 1 naming each one that is not, 77 (skipped) when no
// window test left a text.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

// Latin words a Russian window may hold: names and the words a user types.
const QStringList Names = {
    QStringLiteral("Tintoral"),   QStringLiteral("PostgreSQL"), QStringLiteral("postgresql"),
    QStringLiteral("pg_hba.conf"), QStringLiteral("pgpass"),    QStringLiteral("libqt6sql6-psql"),
    QStringLiteral("PDF"),        QStringLiteral("ODT"),        QStringLiteral("TXT"),
    QStringLiteral("UTF-8"),      QStringLiteral("CSV"),        QStringLiteral("XLSX"),
    QStringLiteral("JSON"),       QStringLiteral("Debian"),     QStringLiteral("Excel"),
    QStringLiteral("Ctrl"),       QStringLiteral("Enter"),      QStringLiteral("Tab"),
    QStringLiteral("Shift"),      QStringLiteral("Esc"),        QStringLiteral("Space"),
    QStringLiteral("deb12u1"),
};

// Why the text is not a Russian sentence for the user; empty when it is.
QString Fault(const QString& text)
{
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    static const QRegularExpression quoted(QStringLiteral("«[^»]*»"));
    // A server's address, a path or a file's name, as the messages write them outside «».
    static const QRegularExpression places(QStringLiteral("(postgresql://\\S+|[\\w.-]+:\\d+\\b|~?/[^\\s«»]*|\\b\\S+\\.(sqlite|pdf|odt|txt|TXT|csv|xlsx|jsonl|png)\\b)"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z][A-Za-z0-9_.+-]*[A-Za-z0-9]|[A-Za-z]"));
    if (!text.contains(cyrillic))
        return QStringLiteral("no Cyrillic letter");
    QString own = text;
    own.replace(quoted, QStringLiteral(" ")).replace(places, QStringLiteral(" "));
    QStringList english;
    for (QRegularExpressionMatchIterator it = latin.globalMatch(own); it.hasNext();) {
        const QString word = it.next().captured();
        if (!Names.contains(word))
            english.append(word);
    }
    if (!english.isEmpty())
        return QStringLiteral("Latin words: ") + english.join(u' ');
    return {};
}

// The rule itself, on texts whose verdict is known, so that a rule gone blind fails too.
bool RuleHolds()
{
    const struct {
        const char* text;
        bool russian;
    } cases[] = {
        {"Cannot create file /proc/r.TXT: No such file or directory", false},
        {"Протокол не сохранён: Cannot write file /tmp/x.pdf: disk full", false},
        {"Тест не сохранён в картотеке: database is locked.", false},
        {"Отозвать ссылку от 1 Jan 2027 23:57 для «Петрова Анна»?", false},
        {"Something broke.", false},
        {"Протокол не сохранён: файл «/tmp/Report of Smith.pdf» не записан — выберите другую папку.", true},
        {"Сервер картотеки db.example.org:5432 не принял пароль пользователя «psy» — проверьте пароль в файле "
         "~/.pgpass.",
         true},
        {"Картотека не сможет сохранить этот тест.\n\nФайл /tmp/a/register.sqlite не является картотекой Tintoral.", true},
        {"Адрес «x» не подходит: нужен адрес вида postgresql://пользователь@сервер:порт/база, без пароля.", true},
    };
    bool holds = true;
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (Fault(text).isEmpty() != c.russian) {
            std::fprintf(stderr, "the rule misjudges: %s\n", qUtf8Printable(text));
            holds = false;
        }
    }
    return holds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: window_texts_check FOLDER\n");
        return 2;
    }
    if (!RuleHolds())
        return 1;
    const QDir folder(app.arguments().at(1));
    const QStringList files = folder.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name);
    int texts = 0, faults = 0;
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s: %s\n", qUtf8Printable(file.fileName()), qUtf8Printable(file.errorString()));
            return 1;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            const QJsonObject shown = QJsonDocument::fromJson(line).object();
            const QString text = shown.value(QStringLiteral("text")).toString();
            ++texts;
            if (const QString fault = Fault(text); !fault.isEmpty()) {
                ++faults;
                std::fprintf(stderr, "%s, %s «%s»: %s\n  %s\n", qUtf8Printable(name),
                             qUtf8Printable(shown.value(QStringLiteral("dialog")).toString()),
                             qUtf8Printable(shown.value(QStringLiteral("title")).toString()), qUtf8Printable(fault),
                             qUtf8Printable(text));
            }
        }
    }
    if (texts == 0) {
        std::printf("no window test left a text in %s\n", qUtf8Printable(folder.path()));
        return 77;
    }
    std::printf("%d texts shown by %lld window test runs: %d not Russian\n", texts, qlonglong(files.size()), faults);
    return faults == 0 ? 0 : 1;
}
