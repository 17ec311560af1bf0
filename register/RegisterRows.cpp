// Rows to tests and subjects, and which rows a selection takes.
#include "register/Register_p.h"

#include "report/ReportFile.h"

#include <QJsonDocument>

// Carries tests and subjects between the register's rows and the program's types, and builds the
// condition for a selection. TestSelect fixes the order of the columns and TestOfRow reads them by
// position, as SubjectOfRow does with SubjectColumns, so a column added to one must be added to
// the other. TestOfRow checks the short row first, stops there for a summary, and otherwise goes
// on to unpack the record or the report. TestsWhere appends its values in the order of its
// question marks, and moments are compared as UTC text of one format.
QString Sql::MomentText(const QDateTime& utc) { return utc.toUTC().toString(Qt::ISODateWithMs); }

QString Sql::IdText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Text as a value, never NULL: an empty QString binds as NULL otherwise.
QVariant Sql::TextValue(const QString& text)
{
    // A null QString and an empty one both end up as '', which the NOT NULL text columns accept.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant Sql::NullableId(std::optional<qint64> id)
{
    // The null still carries its type, so the parameter is bound as a NULL integer and not as an
    // untyped value.
    return id ? QVariant(*id) : QVariant(QMetaType::fromType<qint64>());
}

QVariant Sql::NullableMoment(const QDateTime& utc)
{
    return utc.isValid() ? QVariant(Sql::MomentText(utc)) : QVariant(QMetaType::fromType<QString>());
}

// Says why a text can't be kept, or returns an empty string when it can.
QString Sql::UnkeepableText(const QString& text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c.isNull())
            return QStringLiteral("holds the character U+0000");
        // A proper pair is one character beyond U+FFFF: D83D followed by DE00 passes, while D83D
        // alone or at the end of the text is reported as U+d83d.
        if (c.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            // Steps over the low half too, which would otherwise be reported as unpaired on the
            // next turn.
            ++k;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("holds an unpaired surrogate (U+%1)").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return {};
}


namespace {

// "01234" -> {0,1,2,3,4}: exactly `count` digits 0..`max`.
bool ParseDigits(const QString& text, int* out, int count, int max)
{
    if (text.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        // The subtraction is done in int, so a character below '0' comes out negative and is
        // refused by the same test as one above `max`.
        const int d = text[i].unicode() - u'0';
        if (d < 0 || d > max)
            return false;
        // Digits are written as they are read: "01239" with a `max` of 4 fails after four of them
        // are in `out`, so the caller must drop the result on failure.
        out[i] = d;
    }
    return true;
}

// The report's lines back from the bytes of its file: every line ends with CR LF.
QList<QByteArray> LinesOfReportFile(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    // "a CR LF CR LF b CR LF" gives "a", "" and "b": an empty line inside is kept, and the last CR
    // LF adds no empty line after it.
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        // Bytes after the last CR LF are kept as a line of their own, not lost.
        if (end < 0) {
            lines.append(bytes.mid(start));
            break;
        }
        lines.append(bytes.mid(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace

// The reverse of ParseDigits: {3, 4, 2} gives "342". Each value must be 0 to 9, since one
// character stands for one value.
QString Sql::DigitText(const int* values, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + values[i]);
    return s;
}


QString TestSelect(const QString& body, const QString& packed, const char* from)
{
    // TestOfRow counts on `body` giving exactly two columns (14 and 15) and `packed` exactly three
    // (21 to 23); any other number shifts all that follow. The three texts are put in by one call
    // of arg, so a percent sign inside one isn't taken for a placeholder.
    return QStringLiteral("SELECT t.id, t.subject_id, s.name, t.moment, t.utc_offset, t.program_version,"
                          " t.catalogue_version, t.locale, t.grey_order, t.ranking, t.wins, t.four_rows,"
                          " t.contradictory, t.keys, %1, t.choice_ms, t.median_choice_ms, t.origin, t.conclusion,"
                          " t.conclusion_edited, %2, t.repeated_sections, t.choices, t.fast_choices, t.fast_choice_ms"
                          " FROM %3")
        .arg(body, packed, QLatin1String(from));
}

QVariantList FactValues(const std::optional<AnswerFacts>& facts)
{
    // Unknown facts are four NULLs, while known facts with no repeated section store "" in the
    // first column, so the two stay apart.
    if (!facts)
        return {QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<int>()),
                QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<qint64>())};
    return {Sql::TextValue(SectionDigits(facts->repeatedSections)), facts->choices, facts->fastChoices,
            facts->fastChoiceMilliseconds};
}

std::optional<AnswerFacts> FactsOfRow(const QSqlQuery& q, int first)
{
    // The facts are known only as a whole: one NULL among the four columns makes them all unknown.
    for (int k = first; k < first + 4; ++k)
        if (q.value(k).isNull())
            return std::nullopt;
    const std::optional<QList<int>> sections = SectionsOfDigits(q.value(first).toString());
    if (!sections)
        return std::nullopt;
    return AnswerFacts{*sections, q.value(first + 1).toInt(), q.value(first + 2).toInt(), q.value(first + 3).toLongLong()};
}

// Fills columns 21 to 23 of TestSelect, and needs the alias b that only TestsWithBodies provides.
const char* const PackedColumns = "b.dictionary_id, b.packed_record, b.packed_report";

// The left join keeps a test without a subject; the inner join leaves out a test that has no row
// in test_bodies.
const char* const TestsWithBodies =
    "tests t LEFT JOIN subjects s ON s.id = t.subject_id JOIN test_bodies b ON b.test_id = t.id";
const char* const TestsAlone = "tests t LEFT JOIN subjects s ON s.id = t.subject_id";

const char* const SubjectColumns = "id, name, birth_year, sex, note, created, surname, first_name, patronymic,"
                                   " birth_date, education, occupation, referral FROM subjects";

Subject SubjectOfRow(const QSqlQuery& q)
{
    Subject s;
    s.id = q.value(0).toLongLong();
    s.name = q.value(1).toString();
    // NULL leaves the year unset instead of turning it into 0.
    if (!q.value(2).isNull())
        s.birthYear = q.value(2).toInt();
    s.sex = q.value(3).toString();
    s.note = q.value(4).toString();
    s.created = QDateTime::fromString(q.value(5).toString(), Qt::ISODateWithMs);
    s.surname = q.value(6).toString();
    s.firstName = q.value(7).toString();
    s.patronymic = q.value(8).toString();
    // A NULL or unreadable date parses as invalid and leaves the birth date unset; the subject is
    // still returned.
    if (const QDate date = QDate::fromString(q.value(9).toString(), Qt::ISODate); date.isValid())
        s.birthDate = date;
    s.education = q.value(10).toString();
    s.occupation = q.value(11).toString();
    s.referral = q.value(12).toString();
    return s;
}

std::optional<StoredTest> Register::Impl::TestOfRow(const QSqlQuery& q, TestParts parts)
{
    StoredTest t;
    const QString id = q.value(0).toString();
    // Records the failure with the id as it stands in the row, so that even a test whose id can't
    // be parsed is named.
    auto damaged = [&](const char* what) -> std::optional<StoredTest> {
        Fail(QStringLiteral("%1: test %2 is damaged (%3)").arg(location, id, QLatin1String(what)));
        return std::nullopt;
    };
    t.id = QUuid::fromString(id);
    if (t.id.isNull())
        return damaged("id");
    if (!q.value(1).isNull())
        t.subjectId = q.value(1).toLongLong();
    t.subjectName = q.value(2).toString();
    t.moment = QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
    if (!t.moment.isValid())
        return damaged("moment");
    t.moment = t.moment.toUTC();
    t.utcOffsetSeconds = q.value(4).toInt();
    t.programVersion = q.value(5).toString();
    t.catalogueVersion = q.value(6).toString();
    t.localeName = q.value(7).toString();
    if (!ParseDigits(q.value(8).toString(), t.greyOrder, 5, 4))
        return damaged("grey order");
    int ranking[8], wins[8];
    if (!ParseDigits(q.value(9).toString(), ranking, 8, 7))
        return damaged("ranking");
    if (!ParseDigits(q.value(10).toString(), wins, 8, 7))
        return damaged("wins");
    // Both texts go by place, not by colour: "34215067" with "76544310" gives {3, 7} first and {7,
    // 0} last.
    for (int i = 0; i < 8; ++i)
        t.ranking[i] = {ranking[i], wins[i]};
    // Empty parts are kept here, so a doubled space makes six parts and the row counts as damaged.
    const QStringList rows = q.value(11).toString().split(u' ');
    if (rows.size() != 5)
        return damaged("four-colour rows");
    for (int r = 0; r < 5; ++r)
        if (!ParseDigits(rows[r], t.fourRows[r], 4, 6))
            return damaged("four-colour rows");
    t.contradictory = q.value(12).toInt() != 0;
    for (const QString& k : q.value(13).toString().split(u' ', Qt::SkipEmptyParts))
        t.keys.append(k.toLatin1());
    if (!q.value(16).isNull())
        t.choiceTimes.totalMilliseconds = q.value(16).toLongLong();
    if (!q.value(17).isNull())
        t.choiceTimes.medianMilliseconds = q.value(17).toLongLong();
    if (!q.value(18).isNull())
        t.origin = OriginFromJson(QJsonDocument::fromJson(q.value(18).toString().toUtf8()).object());
    t.conclusion = q.value(19).toString();
    if (!q.value(20).isNull()) {
        t.conclusionEdited = QDateTime::fromString(q.value(20).toString(), Qt::ISODateWithMs).toUTC();
        if (!t.conclusionEdited.isValid())
            return damaged("time of the conclusion");
    }
    // Missing or unreadable facts don't make the test damaged; they are just left unknown.
    t.answerFacts = FactsOfRow(q, 24);
    // A summary never reads columns 14, 15 and 21 to 23, so its query needn't join the bodies.
    if (parts == TestParts::Summary)
        return t;
    // A body packed since the register packs them, or kept as it was stored before.
    const bool packed = !q.value(22).isNull(), packedReport = !q.value(23).isNull();
    // Only the report is unpacked with the dictionary; the record is unpacked without one in both
    // places below.
    std::optional<qint64> dictionary;
    if (!q.value(21).isNull())
        dictionary = q.value(21).toLongLong();
    if (parts == TestParts::RecordText) {
        // Kept as stored (RecordJsonText): only its shape is checked, not parsed.
        const QVariant record = q.value(14);
        if (packed) {
            std::optional<QByteArray> unpacked = packer->Unpack(q.value(22).toByteArray(), std::nullopt);
            if (!unpacked)
                return damaged("answer record");
            t.recordJson = std::move(*unpacked);
        } else {
            // The column may arrive as bytes or as text, depending on the query and the driver;
            // bytes are taken as they are.
            t.recordJson = record.typeId() == QMetaType::QByteArray ? record.toByteArray() : record.toString().toUtf8();
        }
        // The text must look like one JSON object on a single line; a line feed anywhere in it
        // counts as damage.
        if (!t.recordJson.startsWith('{') || !t.recordJson.endsWith('}') || t.recordJson.contains('\n'))
            return damaged("answer record");
        return t;
    }
    // Report and record are each judged by their own packed column, so one may be packed while the
    // other is not.
    if (packedReport) {
        std::optional<QByteArray> report = packer->Unpack(q.value(23).toByteArray(), dictionary);
        if (!report)
            return damaged("report");
        t.reportLines = LinesOfReportFile(*report);
    } else {
        t.reportLines = LinesOfReportFile(q.value(15).toByteArray());
    }
    QByteArray recordText;
    if (packed) {
        std::optional<QByteArray> unpacked = packer->Unpack(q.value(22).toByteArray(), std::nullopt);
        if (!unpacked)
            return damaged("answer record");
        recordText = std::move(*unpacked);
    } else {
        recordText = q.value(14).toString().toUtf8();
    }
    QJsonParseError parseError;
    const QJsonDocument record = QJsonDocument::fromJson(recordText, &parseError);
    // Text that fails to parse gives an empty document, so this one test catches both broken JSON
    // and JSON that isn't an object.
    if (!record.isObject())
        return damaged("answer record");
    QString why;
    std::optional<TAnswerRecord> events = RecordFromJson(record.object(), &why);
    if (!events)
        return damaged("answer record");
    t.record = std::move(*events);
    return t;
}

QString Register::Impl::Where(const TestSelection& which, QVariantList* values) const
{
    return TestsWhere(which, values);
}

// Adds to what `values` already holds, so parameters bound before the call must stand earlier in
// the statement.
QString TestsWhere(const TestSelection& which, QVariantList* values)
{
    QStringList conditions;
    switch (which.subject.kind) {
    case SubjectChoice::Kind::Everyone:
        break;
    case SubjectChoice::Kind::OneSubject:
        conditions.append(QStringLiteral("t.subject_id = ?"));
        values->append(which.subject.id);
        break;
    case SubjectChoice::Kind::NoSubject:
        conditions.append(QStringLiteral("t.subject_id IS NULL"));
        break;
    }
    // Dates are this computer's local dates, turned into the UTC moments that bound them.
    if (which.from) {
        conditions.append(QStringLiteral("t.moment >= ?"));
        values->append(Sql::MomentText(QDateTime(*which.from, QTime(0, 0))));
    }
    if (which.to) {
        conditions.append(QStringLiteral("t.moment < ?"));
        // The last day is included whole: the bound is the next local midnight, excluded. At
        // UTC+3, 5 March gives moments before 21:00 UTC of 5 March.
        values->append(Sql::MomentText(QDateTime(which.to->addDays(1), QTime(0, 0))));
    }
    // An empty list of ids means no restriction by id, not an empty result.
    if (!which.ids.isEmpty()) {
        QStringList marks;
        for (const QUuid& id : which.ids) {
            marks.append(QStringLiteral("?"));
            values->append(Sql::IdText(id));
        }
        conditions.append(QStringLiteral("t.id IN (%1)").arg(marks.join(u',')));
    }
    // A page of a listing starts after its last test.
    if (which.after) {
        // Fits a listing by moment and then id, both descending: tests sharing the last one's
        // moment are continued by smaller id, so none is repeated or skipped. The outer brackets
        // keep the OR from loosening the other conditions joined by AND.
        conditions.append(QStringLiteral("(t.moment < ? OR (t.moment = ? AND t.id < ?))"));
        values->append(Sql::MomentText(which.after->moment));
        values->append(Sql::MomentText(which.after->moment));
        values->append(Sql::IdText(which.after->id));
    }
    // The clause brings its own leading space and is empty when nothing restricts the selection,
    // so it can be appended straight to a SELECT.
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
}
