// The shared register on a real PostgreSQL server: the address, the reasons a connection
// fails, and the faults of a server that goes away. The cases that need a server run
// against the throwaway cluster that ctest starts (see PgTestServer.h) and are skipped
// when none is configured.
#include "register/PgAddress.h"
#include "tests/PgTestServer.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

namespace {

#define REQUIRE_PG_SERVER()                                                                \
    do {                                                                                   \
        QString why;                                                                       \
        if (!PgTestServer::Get(&why)) {                                                    \
            if (!why.isEmpty())                                                            \
                FAIL() << why.toStdString();                                               \
            GTEST_SKIP() << "no PostgreSQL server for the tests (TINTORAL_TEST_PG_CLUSTER)"; \
        }                                                                                  \
    } while (false)

struct AddressCase {
    const char* text;
    const char* user; // null: the address is refused
    const char* host;
    int port;
    const char* database;
    const char* sslmode;
    const char* reasonPart; // for refused addresses: a part of the reason
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.text; }

class AddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, ParsesOrRefusesWithReason)
{
    const AddressCase& c = GetParam();
    QString error;
    const auto address = PgAddress::Parse(QString::fromUtf8(c.text), &error);
    if (!c.user) {
        ASSERT_FALSE(address.has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonPart))) << error.toStdString();
        EXPECT_FALSE(error.contains(u'\n'));
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << "the password leaks into the reason";
        return;
    }
    ASSERT_TRUE(address.has_value()) << error.toStdString();
    EXPECT_EQ(address->user, QString::fromUtf8(c.user));
    EXPECT_EQ(address->host, QString::fromUtf8(c.host));
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->database, QString::fromUtf8(c.database));
    EXPECT_EQ(address->sslmode, QString::fromUtf8(c.sslmode));
    // The canonical form reads back the same.
    const auto again = PgAddress::Parse(address->ToString(), &error);
    ASSERT_TRUE(again.has_value()) << address->ToString().toStdString();
    EXPECT_EQ(again->ToString(), address->ToString());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTest,
    testing::Values(
        AddressCase{"postgresql://anna@db.school.local/register", "anna", "db.school.local", 5432, "register", "", nullptr},
        AddressCase{"postgresql://anna@10.0.0.5:6543/reg?sslmode=require", "anna", "10.0.0.5", 6543, "reg", "require", nullptr},
        AddressCase{"postgres://anna@[::1]:5433/reg", "anna", "::1", 5433, "reg", "", nullptr},
        AddressCase{"postgresql://%D0%B0%D0%BD%D0%BD%D0%B0@host/%D0%BA%D0%B0%D1%80%D1%82", "анна", "host", 5432, "карт", "", nullptr},
        AddressCase{"postgresql://anna:s3cret@host/reg", nullptr, nullptr, 0, nullptr, nullptr, "must not hold a password"},
        AddressCase{"postgresql://host/reg", nullptr, nullptr, 0, nullptr, nullptr, "no user"},
        AddressCase{"postgresql://anna@host", nullptr, nullptr, 0, nullptr, nullptr, "no database"},
        AddressCase{"postgresql://anna@host/reg?sslmode=sometimes", nullptr, nullptr, 0, nullptr, nullptr, "unknown sslmode"},
        AddressCase{"postgresql://anna@host/reg?password=s3cret", nullptr, nullptr, 0, nullptr, nullptr, "only carry sslmode"},
        AddressCase{"/home/anna/register.sqlite", nullptr, nullptr, 0, nullptr, nullptr, "not a server address"}));

TEST(PgServer, ConnectsWithThePasswordFromLibpqAndTellsTheVersion)
{
    REQUIRE_PG_SERVER();
    QString error;
    {
        auto db = ConnectPg(PgTestServer::Get(nullptr)->Address(), QStringLiteral("smoke"), &error);
        ASSERT_TRUE(db.has_value()) << error.toStdString();
        QSqlQuery query(*db);
        ASSERT_TRUE(query.exec(QStringLiteral("SHOW server_version")) && query.next());
        EXPECT_FALSE(query.value(0).toString().isEmpty());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("smoke"));
}

} // namespace
