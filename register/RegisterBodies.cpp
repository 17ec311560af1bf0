// The packed bodies of the tests: the dictionary kept in the register for the reports, and
// the migration that packs the bodies kept before.
#include "register/Register_p.h"

#include <QJsonDocument>

#include <vector>

namespace {

// The id of the dictionary by `name`, when the register has it.
std::optional<qint64> DictionaryId(QSqlDatabase& db, const QString& name, bool* ok, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id FROM packing_dictionaries WHERE name = ?"));
    q.addBindValue(name);
    *ok = q.exec();
    // A null result means two things, so `ok` tells them apart: false is a failed query with its
    // reason in `error`, true is a register that has no dictionary of this name yet.
    if (!*ok) {
        *error = SqlErrorLine(q.lastError());
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// The dictionary's bytes as the register keeps them: those its frames were packed with.
bool ReadDictionary(QSqlDatabase& db, qint64 id, Packer& packer, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT bytes FROM packing_dictionaries WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        *error = SqlErrorLine(q.lastError());
        // A query that ran but found no row leaves lastError empty, so the missing id is named
        // here; otherwise the caller would get a failure without a reason.
        if (error->isEmpty())
            *error = QStringLiteral("the packing dictionary %1 is missing").arg(id);
        return false;
    }
    packer.AddDictionary(id, q.value(0).toByteArray());
    return true;
}

} // namespace

// Gives the id of the dictionary for the present catalogue version, with its bytes loaded into
// `packer`, so a caller can pack with that id at once. It looks the name up, adds the row if there
// is none, and looks again. Null always comes with a reason in `error`.
std::optional<qint64> EnsureDictionary(QSqlDatabase& db, Packer& packer, QString* error)
{
    const QString name = CatalogueVersion();
    bool ok = false;
    std::optional<qint64> id = DictionaryId(db, name, &ok, error);
    if (!ok)
        return std::nullopt;
    if (!id) {
        QSqlQuery add(db);
        // Another program on the same register may add this name after the lookup above. The
        // insert then changes nothing and still succeeds, instead of failing on the duplicate
        // name.
        add.prepare(QStringLiteral("INSERT INTO packing_dictionaries (name, bytes) VALUES (?, ?) ON CONFLICT (name) DO NOTHING"));
        add.addBindValue(name);
        add.addBindValue(CatalogueDictionary());
        if (!add.exec()) {
            *error = SqlErrorLine(add.lastError());
            return std::nullopt;
        }
        // The id is read back by name because an insert that met a conflict made no row of its
        // own: the id wanted is then that of the other program's row.
        id = DictionaryId(db, name, &ok, error);
        if (!ok)
            return std::nullopt;
        if (!id) {
            *error = QStringLiteral("the packing dictionary %1 was not added").arg(name);
            return std::nullopt;
        }
    }
    // The bytes come from the table even when they were just inserted. If the row was already
    // there, frames must be packed with what it holds, since that is what later readers will
    // unpack them with.
    if (!packer.HasDictionary(*id) && !ReadDictionary(db, *id, packer, error))
        return std::nullopt;
    return id;
}

// Loads into `packer` the dictionaries it does not hold yet, so repeated calls read the bytes of
// new ones only. After a failure those already loaded stay, and the next call goes on with the
// rest.
bool LoadDictionaries(QSqlDatabase& db, Packer& packer, QString* error)
{
    std::vector<qint64> missing;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id FROM packing_dictionaries"))) {
            *error = SqlErrorLine(q.lastError());
            return false;
        }
        while (q.next())
            if (!packer.HasDictionary(q.value(0).toLongLong()))
                missing.push_back(q.value(0).toLongLong());
    }
    // The bytes are fetched only after the listing query has gone out of scope, so no other result
    // is open on the connection meanwhile.
    for (const qint64 id : missing)
        if (!ReadDictionary(db, id, packer, error))
            return false;
    return true;
}

// Walks the unpacked bodies in order of test id and replaces each with its packed form. Rows
// already packed are filtered out, so a second run takes up only what is left. No transaction is
// begun here: whether finished batches survive a failure is up to the caller.
bool PackStoredBodies(QSqlDatabase& db, const SqlDialect& dialect, QString* error)
{
    Packer packer;
    const std::optional<qint64> dictionary = EnsureDictionary(db, packer, error);
    if (!dictionary)
        return false;
    struct Body {
        QString id;
        QByteArray record, report;
    };
    QString last;
    for (;;) {
        // A thousand bodies at a time, read whole before they are written: a server sends
        // rows on the same connection as it takes the updates.
        std::vector<Body> bodies;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Each batch starts after the last id of the one before. With 2500 unpacked bodies the
            // reads give 1000, 1000, 500 and then none, which ends the loop.
            q.prepare(QStringLiteral("SELECT test_id, %1, report FROM test_bodies WHERE test_id > ?"
                                     " AND packed_report IS NULL ORDER BY test_id LIMIT 1000")
                          .arg(dialect.textBytes.arg(QLatin1String("record"))));
            q.addBindValue(Sql::TextValue(last));
            if (!q.exec()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
            while (q.next()) {
                // The driver may hand the record over as bytes or as text, depending on the
                // dialect's expression; both end as UTF-8 bytes.
                const QVariant record = q.value(1);
                bodies.push_back({q.value(0).toString(),
                                  record.typeId() == QMetaType::QByteArray ? record.toByteArray() : record.toString().toUtf8(),
                                  q.value(2).toByteArray()});
            }
            // next() returns false at the end of the rows and on an error alike. Unchecked, a read
            // that failed before its first row would look like the end of the work.
            if (q.lastError().isValid()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
        }
        if (bodies.empty())
            return true;
        QSqlQuery update(db);
        // The plain columns are emptied in the same statement that fills the packed ones, so no
        // row is left with neither form.
        update.prepare(QStringLiteral("UPDATE test_bodies SET record = '', report = ?, dictionary_id = ?,"
                                      " packed_record = ?, packed_report = ? WHERE test_id = ?"));
        for (const Body& body : bodies) {
            update.bindValue(0, QByteArray(""));
            update.bindValue(1, *dictionary);
            // The dictionary serves the report alone. FactsOfStoredTests relies on this: it
            // unpacks records with a Packer that has no dictionary loaded.
            update.bindValue(2, packer.Pack(body.record, std::nullopt));
            update.bindValue(3, packer.Pack(body.report, dictionary));
            update.bindValue(4, body.id);
            if (!update.exec()) {
                *error = SqlErrorLine(update.lastError());
                return false;
            }
        }
        last = bodies.back().id;
    }
}

// Works out the answer facts of every stored test from its record and writes them to the tests
// table. Nothing marks a test as done, so a second run computes them all again.
bool FactsOfStoredTests(QSqlDatabase& db, const SqlDialect& dialect, QString* error)
{
    Packer packer; // records are packed without a dictionary
    struct Facts {
        QString id;
        std::optional<AnswerFacts> facts;
    };
    QString last;
    for (;;) {
        // A thousand records at a time, read whole before the tests are written: a server
        // sends rows on the same connection as it takes the updates.
        std::vector<Facts> read;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT test_id, %1, packed_record FROM test_bodies WHERE test_id > ?"
                                     " ORDER BY test_id LIMIT 1000")
                          .arg(dialect.textBytes.arg(QLatin1String("record"))));
            q.addBindValue(Sql::TextValue(last));
            if (!q.exec()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
            while (q.next()) {
                std::optional<QByteArray> text;
                // A null packed_record means the body is still in its plain form, so this works on
                // packed and unpacked rows alike.
                if (!q.value(2).isNull()) {
                    text = packer.Unpack(q.value(2).toByteArray(), std::nullopt);
                } else {
                    const QVariant record = q.value(1);
                    text = record.typeId() == QMetaType::QByteArray ? record.toByteArray() : record.toString().toUtf8();
                }
                // A record that does not read stays without facts: the test itself says it is
                // damaged when it is opened, and nothing of it is lost here.
                std::optional<AnswerFacts> facts;
                if (text) {
                    const QJsonDocument json = QJsonDocument::fromJson(*text);
                    QString why;
                    if (json.isObject())
                        if (const std::optional<TAnswerRecord> record = RecordFromJson(json.object(), &why))
                            facts = AnswerFactsOf(*record);
                }
                // Tests without facts are listed too. Were they left out, a batch of nothing but
                // unreadable records would look empty and end the walk before the tests after it.
                read.push_back({q.value(0).toString(), std::move(facts)});
            }
            if (q.lastError().isValid()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
        }
        if (read.empty())
            return true;
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE tests SET repeated_sections = ?, choices = ?, fast_choices = ?,"
                                      " fast_choice_ms = ? WHERE id = ?"));
        for (const Facts& test : read) {
            // Skipped before anything is bound, so the columns of such a test keep what they had
            // and no stray values reach the next update.
            if (!test.facts)
                continue;
            // Values bind in the order they are added, so FactValues must give them in the order
            // of the SET list, with the id last. Each exec starts the count again at the first
            // placeholder.
            for (const QVariant& v : FactValues(test.facts))
                update.addBindValue(v);
            update.addBindValue(test.id);
            if (!update.exec()) {
                *error = SqlErrorLine(update.lastError());
                return false;
            }
        }
        last = read.back().id;
    }
}
