/*
 * Turns a marked source line into its masculine and feminine renderings and reports broken marks
 * and agreeing words left unmarked. One word table feeds both the ordered list of AgreeingForms
 * and the hash set behind IsAgreeingForm. RenderLine walks the line once, copying plain text to
 * both renderings and resolving the marks, and builds a third copy in which the marks are blanks.
 * FindUnmarked reads that copy last, so a form inside a mark does not count as unmarked. Faults do
 * not empty the renderings, so a caller has to look at `errors` before using them.
 */
#include "texts/SubjectForms.h"

#include <QRegularExpression>
#include <QSet>

namespace subjectforms {

namespace {

// Entries must be single words in lower case: IsAgreeingForm lowers only the word it is asked
// about, so an entry with a capital would never match, and FindUnmarked never meets one with a
// blank. ё and е are different letters here.
constexpr const char* Forms[] = {
    // pronouns and сам
    "он", "его", "ему", "им", "нём", "него", "нему", "ним", "сам", "самого", "самому",
    // the names of the subject
    "испытуемый", "испытуемого", "испытуемому", "испытуемым", "обследуемый", "обследуемого",
    "обследуемому", "обследуемым", "тестируемый", "тестируемого",
    // short adjectives and participles
    "склонен", "готов", "намерен", "уверен", "способен", "доволен", "недоволен", "согласен",
    "беспокоен", "осторожен", "сдержан", "собран", "скован", "задет", "вынужден", "нацелен",
    "сосредоточен", "направлен", "доступен", "отзывчив", "неподатлив", "резок", "ровен", "неровен",
    "тактичен", "последователен", "нетребователен", "верен", "близок", "одинок", "согрет",
    "оставлен", "выдержан", "рад", "прав", "волен", "должен", "занят", "увлечён", "удовлетворён",
    "открыт", "зависим", "лишён", "убеждён",
    // full adjectives that stand beside the subject
    "готовый", "довольный", "спокойный", "приветливый", "уживчивый", "открытого", "ищущего",
    "напористого", "возбудимого", "таким", "каков",
    // past tense
    "хотел", "мог", "взял", "отступил", "вернул", "трогал", "был",
    // один
    "один", "одного", "одному",
    // the instrumental of predicative adjectives and participles ("быть задетым")
    "беззащитным", "безучастным", "благодарным", "ведомым", "взыскательным", "включённым",
    "внимательным", "вовлечённым", "втянутым", "выносливым", "деятельным", "довольным", "задетым",
    "замкнутым", "занятым", "зависимым", "независимым", "недоверчивым", "недооценённым",
    "незамеченным", "непонятым", "неприхотливым", "несговорчивым", "нетерпимым", "неуступчивым",
    "обиженным", "обманутым", "опекаемым", "оттеснённым", "очарованным", "оценённым", "податливым",
    "покладистым", "порывистым", "признанным", "причастным", "ревнивым", "решительным",
    "сдержанным", "собранным", "стеснённым", "суровым", "терпеливым", "требовательным",
    "уравновешенным", "уступчивым", "уязвимым", "уязвлённым", "целеустремлённым", "ценимым",
    "чувствительным", "миролюбивым", "беспокойным", "бессильным", "безопасным", "активным",
    "отрезанным", "потерянным", "исчерпанным", "осторожным", "прохладным", "равнодушным",
    "раздражительным", "слабым", "сильным", "скованным", "открытым", "одиноким", "свободным",
    "нужным", "понятым", "отвергнутым", "покинутым", "склонным", "способным", "живым", "первым",
    "единственным", "особенным", "мягким", "сухим", "умеющим", "жёстким", "гибким", "колючим",
    "увлекающимся", "планирующим", "действующим", "ответственным", "ненужным", "резким",
    "неровным", "непоследовательным", "недосягаемым", "строгим",
    // role nouns
    "хозяином", "наблюдателем", "зрителем", "реалистом", "приверженцем", "противником",
    "победителем",
};

const QSet<QString>& FormSet()
{
    // Built on the first call and kept, since the lookup runs for every word of a line.
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* f : Forms)
            s.insert(QString::fromUtf8(f));
        return s;
    }();
    return set;
}

bool IsLetter(QChar c) { return c.isLetter(); }

// Every unmarked word of `plain` that is an agreeing form.
void FindUnmarked(const QString& plain, QStringList& errors)
{
    // A hyphen ends a word, so the parts of a hyphenated word are looked up separately.
    static const QRegularExpression word(QStringLiteral("[\\p{L}]+"));
    for (auto it = word.globalMatch(plain); it.hasNext();) {
        const QString w = it.next().captured();
        if (IsAgreeingForm(w))
            errors.append(QStringLiteral("'%1' may agree with the subject: mark it {%1|…}, or {=%1} where it agrees with "
                                         "something else")
                              .arg(w));
    }
}

// What one side of a mark may hold: letters, blanks and hyphens, not empty and with no blank at
// either end. Punctuation and digits have to stand outside the mark.
bool IsWordText(const QString& s)
{
    if (s.trimmed().isEmpty() || s != s.trimmed())
        return false;
    for (QChar c : s)
        if (!IsLetter(c) && c != u' ' && c != u'-')
            return false;
    return true;
}

} // namespace

const QStringList& AgreeingForms()
{
    static const QStringList list = [] {
        QStringList l;
        for (const char* f : Forms)
            l.append(QString::fromUtf8(f));
        return l;
    }();
    return list;
}

bool IsAgreeingForm(const QString& word) { return FormSet().contains(word.toLower()); }

Rendered RenderLine(const QString& line)
{
    Rendered r;
    QString plain; // the line with its marks blanked out, read for unmarked forms
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        // A complete mark is consumed whole further down, so either character met here has no
        // opening '{'. It is left out of both renderings.
        if (c == u'}' || c == u'|') {
            r.errors.append(QStringLiteral("'%1' outside a mark").arg(c));
            ++i;
            continue;
        }
        if (c != u'{') {
            r.masculine += c;
            r.feminine += c;
            plain += c;
            ++i;
            continue;
        }
        // Marks neither nest nor run on to another line: a second '{' before the next '}' means
        // that this one was never closed.
        const qsizetype close = line.indexOf(u'}', i + 1);
        const qsizetype nested = line.indexOf(u'{', i + 1);
        if (close < 0 || (nested >= 0 && nested < close)) {
            r.errors.append(QStringLiteral("a mark opened with '{' is not closed on its line"));
            // From here on it is unclear what belongs to a mark, so the rest is copied to both
            // renderings as it stands and the walk ends. It does not reach `plain`, so unmarked
            // forms in it are not reported until the mark is closed.
            r.masculine += line.mid(i + 1);
            r.feminine += line.mid(i + 1);
            break;
        }
        const QString inside = line.mid(i + 1, close - i - 1);
        // A letter right before or after a mark would glue it to another word.
        if ((i > 0 && IsLetter(line[i - 1])) || (close + 1 < line.size() && IsLetter(line[close + 1])))
            r.errors.append(QStringLiteral("mark {%1} is glued to a neighbouring word").arg(inside));
        if (inside.startsWith(u'=')) {
            const QString form = inside.mid(1);
            if (!IsWordText(form) || form.contains(u'|'))
                r.errors.append(QStringLiteral("mark {%1}: '{=' takes one form, the same in both renderings").arg(inside));
            else if (!IsAgreeingForm(form))
                r.errors.append(QStringLiteral("mark {%1}: '%2' is not an agreeing form, so it needs no mark").arg(inside, form));
            r.masculine += form;
            r.feminine += form;
            r.fixed.append(form);
        } else {
            const QStringList sides = inside.split(u'|');
            if (sides.size() != 2 || !IsWordText(sides[0]) || !IsWordText(sides[1])) {
                r.errors.append(QStringLiteral("mark {%1} needs both sides, {masculine|feminine}").arg(inside));
            } else if (sides[0] == sides[1]) {
                r.errors.append(QStringLiteral("mark {%1}: both sides are the same; write {=%2}").arg(inside, sides[0]));
            } else {
                // A side may hold several words, so each is looked up: {склонен|он склонна} is
                // reported for "он". The masculine side is not looked up, so a form that the table
                // lacks may be marked too.
                for (const QString& w : sides[1].split(u' '))
                    if (IsAgreeingForm(w))
                        r.errors.append(QStringLiteral("mark {%1}: the feminine side holds the masculine form '%2'").arg(inside, w));
            }
            // value() gives an empty string for a side that is not there, so a mark without '|'
            // puts its text in the masculine rendering only.
            r.masculine += sides.value(0);
            r.feminine += sides.value(1);
        }
        // One blank for each character of the mark, braces included: {он|она} at 0 closes at 7 and
        // leaves 8 blanks. They keep the words on either side from running together in the scan.
        plain += QString(close - i + 1, u' ');
        i = close + 1;
    }
    FindUnmarked(plain, r.errors);
    return r;
}

} // namespace subjectforms
