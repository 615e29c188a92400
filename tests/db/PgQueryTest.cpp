// TPgQuery against a real PostgreSQL server that the suite starts on
// loopback: reading, types, parameters, faults, and connecting again after
// the server went away. The support functions (parameter names, masking)
// are checked without a server.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/db/DBError.h"
#include "platform/db/PgQuery.h"
#include "platform/db/PgSupport.h"
#include "platform/rtl/Exception.h"
#include "tests/db/DBTestSupport.h"
#include "tests/support/PgCluster.h"
#include "tests/support/PgSuite.h"
#include "tests/support/ThrowMessage.h"

namespace pv {
namespace {

using pvtest::TPgCluster;

// Parameter names and masking need no server.

TEST(PgSupportTest, NamedParametersBecomeNumberedOutsideQuotesAndComments) {
    auto N = pg::TranslateNamedParams("SELECT :a, :b::int, :a, ':c', \"x:d\", E'\\':e', $$ :f $$, $t$:g$t$ -- :h\n"
                                      "/* :i /* :j */ */ FROM t WHERE x::text = :k_2 AND y$z = 1");
    ASSERT_EQ(N.Error, "");
    EXPECT_EQ(N.Text, "SELECT $1, $2::int, $1, ':c', \"x:d\", E'\\':e', $$ :f $$, $t$:g$t$ -- :h\n"
                      "/* :i /* :j */ */ FROM t WHERE x::text = $3 AND y$z = 1");
    EXPECT_EQ(N.Names, (std::vector<std::string>{"a", "b", "k_2"}));

    EXPECT_NE(pg::TranslateNamedParams("SELECT $1").Error.find("numbered parameter $1: write :name"),
              std::string::npos);
    EXPECT_EQ(pg::TranslateNamedParams("SELECT 'open").Error, "a quoted text is not closed");
    EXPECT_EQ(pg::TranslateNamedParams("SELECT 1 /* open").Error, "a /* comment */ is not closed");
}

TEST(PgSupportTest, MaskingHidesEveryFormOfPassword) {
    EXPECT_EQ(pg::MaskConnectionString("host=db port=5432 password=abc dbname=sales"),
              "host=db port=5432 password=**** dbname=sales");
    EXPECT_EQ(pg::MaskConnectionString("password = 'a b\\' c' user=x"), "password = **** user=x");
    EXPECT_EQ(pg::MaskConnectionString("postgresql://charts:abc@db:5432/sales?sslmode=require"),
              "postgresql://charts:****@db:5432/sales?sslmode=require");
    EXPECT_EQ(pg::MaskConnectionString("postgres://db/sales?user=u&password=abc&sslmode=disable"),
              "postgres://db/sales?user=u&password=****&sslmode=disable");
    // A password with an unencoded '@' or '/' is still hidden whole.
    EXPECT_EQ(pg::MaskConnectionString("postgresql://u:a/b@c@db/sales"), "postgresql://u:****@db/sales");
    EXPECT_EQ(pg::MaskConnectionString("host=db user=x"), "host=db user=x");
    // Words after an unquoted password with a space are taken as part of it.
    EXPECT_EQ(pg::MaskConnectionString("password=a b c user=x"), "password=**** **** **** user=x");
    EXPECT_EQ(pg::CleanMessage("failed:\n\tabc  was\nabc", "abc"), "failed: **** was ****");
}

TEST(PgSupportTest, ValuesMapToFieldTypes) {
    EXPECT_EQ(pg::FieldTypeOf(16), TFieldType::ftInteger);    // boolean
    EXPECT_EQ(pg::FieldTypeOf(1700), TFieldType::ftFloat);    // numeric
    EXPECT_EQ(pg::FieldTypeOf(1082), TFieldType::ftDate);     // date
    EXPECT_EQ(pg::FieldTypeOf(1083), TFieldType::ftTime);     // time
    EXPECT_EQ(pg::FieldTypeOf(1184), TFieldType::ftDateTime); // timestamptz
    EXPECT_EQ(pg::FieldTypeOf(25), TFieldType::ftString);     // text
    EXPECT_EQ(pg::ColumnValue(16, "t"), TFieldValue(std::int64_t{1}));
    EXPECT_EQ(pg::ColumnValue(20, "-9223372036854775808"), TFieldValue(INT64_MIN));
    EXPECT_EQ(pg::ColumnValue(1700, "12.50"), TFieldValue(12.5));
    EXPECT_TRUE(std::isinf(std::get<double>(pg::ColumnValue(701, "-Infinity"))));
    EXPECT_EQ(pg::ColumnValue(1114, "2026-01-31 14:05:06.789"), TFieldValue(std::string("2026-01-31 14:05:06")));
    EXPECT_EQ(pg::ColumnValue(1184, "0044-03-15 11:00:00+00:53:28 BC"), TFieldValue(std::string("0044-03-15 11:00:00 BC")));
    EXPECT_EQ(pg::ColumnValue(1184, "infinity"), TFieldValue(std::string("infinity")));
    EXPECT_EQ(pg::ColumnValue(1083, "08:30:15.5"), TFieldValue(std::string("08:30:15")));
    // A numeric beyond a double's range stays text; reading it as a number
    // then names the field and the value.
    EXPECT_TRUE(std::holds_alternative<std::string>(pg::ColumnValue(1700, "1" + std::string(400, '0'))));
}

// One server for the whole suite (CTest runs the suite as one process).
class PgQueryTest : public pvtest::TPgSuite {
protected:
    static void SetUpTestSuite() {
        StartCluster([](TPgCluster& C) {
            C.Exec("sales",
                   "CREATE TABLE kinds (id int PRIMARY KEY, i2 int2, i4 int4, i8 int8, f4 float4, f8 float8, "
                   "n numeric(12,3), t text, v varchar(10), c char(3), b boolean, d date, ts timestamp, "
                   "tz timestamptz, tm time); CREATE TABLE delay (d float8); INSERT INTO delay VALUES (0);"
                   "INSERT INTO kinds VALUES (1, -2, 40000, 5000000000, 1.5, 2.25, 12345.678, 'text', 'var', 'ab',"
                   " true, '2026-01-31', '2026-01-31 14:05:06.5', '2026-01-31 14:05:06+02', '08:30:00'),"
                   " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        });
    }
    void SetUp() override {
        TPgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Query.SetName("Query1");
        Query.SetConnectionString(Cluster->ConnectionString());
    }
    void SetSQL(const std::string& Sql) { Query.GetSQL()->SetText(Sql); }
    std::string Port() const { return std::to_string(Cluster->Port()); }

    TPgQuery Query{nullptr};
};

TEST_F(PgQueryTest, OpensReadsRefreshesAndCloses) {
    SetSQL("SELECT month, revenue, month_no FROM sales WHERE region = 'EU' ORDER BY month_no");
    Query.Open();
    EXPECT_TRUE(Query.Connected());
    ASSERT_EQ(Query.GetRecordCount(), 12);
    EXPECT_EQ(Query.FieldByName("month").GetDataType(), TFieldType::ftString);
    EXPECT_EQ(Query.FieldByName("revenue").GetDataType(), TFieldType::ftFloat);
    EXPECT_EQ(Query.FieldByName("month_no").GetDataType(), TFieldType::ftInteger);
    EXPECT_FALSE(Query.GetCanModify());
    Query.SetRecNo(4);
    EXPECT_EQ(Query.FieldByName("month").GetAsString(), "Apr");
    EXPECT_EQ(Query.FieldByName("revenue").GetAsFloat(), -2);

    // Refresh reads what another session changed, on the same connection.
    Cluster->Exec("sales", "UPDATE sales SET revenue = 40 WHERE month = 'Apr' AND region = 'EU'");
    Query.Refresh();
    EXPECT_EQ(Query.FieldByName("revenue").GetAsFloat(), 40);
    Cluster->Exec("sales", "UPDATE sales SET revenue = -2 WHERE month = 'Apr' AND region = 'EU'");

    Query.Close();
    EXPECT_FALSE(Query.Connected());
    EXPECT_EQ(Query.GetFieldCount(), 0);
    Query.Open();
    EXPECT_EQ(Query.GetRecordCount(), 12);
    // A changed definition closes the query.
    SetSQL("SELECT 1 AS one");
    EXPECT_FALSE(Query.GetActive());
}

TEST_F(PgQueryTest, TypesMapAndNullsStayNull) {
    // The session's time zone decides how timestamptz shows; the
    // connection string sets it.
    Query.SetConnectionString(Cluster->ConnectionString() + " options='-c TimeZone=UTC'");
    SetSQL("SELECT * FROM kinds ORDER BY id");
    Query.Open();
    ASSERT_EQ(Query.GetRecordCount(), 2);
    auto Type = [&](const char* F) { return Query.FieldByName(F).GetDataType(); };
    for (const char* F : {"i2", "i4", "i8", "b"}) EXPECT_EQ(Type(F), TFieldType::ftInteger) << F;
    for (const char* F : {"f4", "f8", "n"}) EXPECT_EQ(Type(F), TFieldType::ftFloat) << F;
    for (const char* F : {"t", "v", "c"}) EXPECT_EQ(Type(F), TFieldType::ftString) << F;
    EXPECT_EQ(Type("d"), TFieldType::ftDate);
    EXPECT_EQ(Type("ts"), TFieldType::ftDateTime);
    EXPECT_EQ(Type("tz"), TFieldType::ftDateTime);
    EXPECT_EQ(Type("tm"), TFieldType::ftTime);
    auto Value = [&](const char* F) { return Query.FieldByName(F).GetValue(); };
    EXPECT_EQ(Value("i2"), TFieldValue(std::int64_t{-2}));
    EXPECT_EQ(Value("i8"), TFieldValue(std::int64_t{5000000000}));
    EXPECT_EQ(Value("f4"), TFieldValue(1.5));
    EXPECT_EQ(Value("n"), TFieldValue(12345.678));
    EXPECT_EQ(Value("c"), TFieldValue(std::string("ab ")));
    EXPECT_EQ(Value("b"), TFieldValue(std::int64_t{1}));
    EXPECT_EQ(Value("d"), TFieldValue(std::string("2026-01-31")));
    EXPECT_EQ(Value("ts"), TFieldValue(std::string("2026-01-31 14:05:06")));
    EXPECT_EQ(Value("tz"), TFieldValue(std::string("2026-01-31 12:05:06")));
    EXPECT_EQ(Value("tm"), TFieldValue(std::string("08:30:00")));
    Query.Next();
    for (int I = 1; I < Query.GetFieldCount(); ++I)
        EXPECT_TRUE(Query.GetField(I)->IsNull()) << Query.GetField(I)->GetFieldName();
}

TEST_F(PgQueryTest, DateColumnsReadAsSecondsAndInfinityIsNoDate) {
    Query.SetConnectionString(Cluster->ConnectionString() + " options='-c TimeZone=UTC'");
    SetSQL("SELECT d, ts, tz, tm, 'infinity'::date AS never, d + 1 AS next FROM kinds WHERE id = 1");
    Query.Open();
    const double Day = 20484.0 * 86400;  // 2026-01-31
    EXPECT_EQ(Query.FieldByName("d").GetAsFloat(), Day);
    // The fraction of a second is dropped, as the text shows it; the zone's
    // offset is the session's, here UTC.
    EXPECT_EQ(Query.FieldByName("ts").GetAsFloat(), Day + 14 * 3600 + 5 * 60 + 6);
    EXPECT_EQ(Query.FieldByName("tz").GetAsFloat(), Day + 12 * 3600 + 5 * 60 + 6);
    EXPECT_EQ(Query.FieldByName("tm").GetAsFloat(), 8.5 * 3600);
    EXPECT_EQ(Query.FieldByName("next").GetDataType(), TFieldType::ftDate);
    EXPECT_EQ(Query.FieldByName("next").GetAsString(), "2026-02-01");
    EXPECT_EQ(Query.FieldByName("never").GetAsString(), "infinity");
    EXPECT_THROW_MSG(Query.FieldByName("never").GetAsFloat(), EDatabaseError,
                     "Query1: field \"never\" of record 1: 'infinity' is not a date");
}

TEST_F(PgQueryTest, ParametersBindAsDataNeverAsSQL) {
    SetSQL("SELECT month, revenue FROM sales WHERE region = 'EU' AND (month = :m OR month_no = :n OR month = :m) "
           "ORDER BY month_no");
    Query.GetParams()->SetText("m=Mar\nn=5\nunused=1");
    Query.Open();
    ASSERT_EQ(Query.GetRecordCount(), 2);
    EXPECT_EQ(Query.FieldByName("month").GetAsString(), "Mar");

    // An injection payload is a text compared with the month, nothing more.
    Query.GetParams()->SetText("m=x' OR '1'='1\nn=0");
    Query.Open();
    EXPECT_EQ(Query.GetRecordCount(), 0);
    // In a number's place it is a number that does not parse; the table is
    // still there.
    Query.GetParams()->SetText("m=Jan\nn=1; DROP TABLE sales");
    EXPECT_THROW_MSG_HAS(Query.Open(), EDatabaseError, "invalid input syntax for type integer");
    SetSQL("SELECT count(*) AS n FROM sales WHERE :text = :text");
    Query.GetParams()->SetText("text='; DROP TABLE sales; --");
    Query.Open();
    EXPECT_EQ(Query.FieldByName("n").GetAsInteger(), 24);

    // A cast chooses the type; a parameter without a value is refused.
    SetSQL("SELECT :v::int + 1 AS v, ':notaparam' AS s");
    Query.GetParams()->SetText("v=41");
    Query.Open();
    EXPECT_EQ(Query.FieldByName("v").GetAsInteger(), 42);
    EXPECT_EQ(Query.FieldByName("s").GetAsString(), ":notaparam");
    Query.GetParams()->Clear();
    EXPECT_THROW_MSG(Query.Open(), EDatabaseError, "Query1: parameter \":v\" has no value in Params");
    Query.GetParams()->SetText("novalue");
    EXPECT_THROW_MSG(Query.Open(), EDatabaseError, "Query1: Params line 1 'novalue' is not name=value");
}

TEST_F(PgQueryTest, DeclaredParametersTakeAValueForTheNextReadsWithinTheirLimits) {
    SetSQL("SELECT month, SUM(revenue) AS revenue FROM sales WHERE :region IN ('ALL', region) "
           "AND month_no >= :from GROUP BY month_no, month ORDER BY month_no");
    Query.GetParams()->SetText("region:text(3)=ALL\nfrom:integer(1..12)=1");
    Query.Open();
    ASSERT_EQ(Query.GetRecordCount(), 12);
    EXPECT_EQ(Query.FieldByName("revenue").GetAsFloat(), 12);

    Query.SetParamValue("region", "US");
    Query.SetParamValue("from", "11");
    Query.Refresh();
    ASSERT_EQ(Query.GetRecordCount(), 2);
    EXPECT_EQ(Query.FieldByName("month").GetAsString(), "Nov");
    EXPECT_EQ(Query.FieldByName("revenue").GetAsFloat(), 12);

    // Out of the declaration: refused, naming the parameter and its limits;
    // the value set before stays.
    EXPECT_THROW_MSG(Query.SetParamValue("from", "13"), EDatabaseError,
                     "Query1: parameter \"from\" cannot be '13': it must be an integer in 1..12");
    EXPECT_THROW_MSG(Query.SetParamValue("region", "EUROPE"), EDatabaseError,
                     "Query1: parameter \"region\" cannot be 'EUROPE': it must be text of at most 3 bytes");
    Query.Refresh();
    EXPECT_EQ(Query.GetRecordCount(), 2);

    Query.ClearParamValues();
    Query.Refresh();
    EXPECT_EQ(Query.GetRecordCount(), 12);
    // Only declared parameters can be set.
    Query.GetParams()->SetText("region=ALL\nfrom=1");
    EXPECT_THROW_MSG(Query.SetParamValue("region", "EU"), EDatabaseError,
                     "Query1: parameter \"region\" is not declared as one a request may set");
}

TEST_F(PgQueryTest, TheSessionReadsOnlyAndTakesOneStatement) {
    SetSQL("INSERT INTO sales VALUES (13, 'Extra', 1) RETURNING month");
    EXPECT_THROW_MSG_HAS(Query.Open(), EDatabaseError, "read-only transaction");
    SetSQL("SELECT 1; SELECT 2");
    EXPECT_THROW_MSG_HAS(Query.Open(), EDatabaseError, "multiple commands");
    SetSQL("  ");
    EXPECT_THROW_MSG(Query.Open(), EDatabaseError, "Query1: cannot open: SQL is empty");
    SetSQL("-- nothing");
    EXPECT_THROW_MSG(Query.Open(), EDatabaseError, "Query1: cannot open: SQL holds no statement");
    // A COPY reads, but gives no rows; the next statement is not held up
    // by the copy it started.
    SetSQL("COPY sales TO STDOUT");
    EXPECT_THROW_MSG(Query.Open(), EDatabaseError, "Query1: cannot open: the SQL is a COPY, which returns no rows");
    SetSQL("SELECT 1 AS one");
    Query.Open();
    EXPECT_EQ(Query.FieldByName("one").GetAsInteger(), 1);
    Query.Close();
    EXPECT_FALSE(Query.GetActive());
    EXPECT_FALSE(Query.Connected());
}

TEST_F(PgQueryTest, ErrorsNameServerDatabaseAndObjectButNeverThePassword) {
    const std::string At = "database \"sales\" on 127.0.0.1:" + Port() + " as user \"plotvane\"";
    SetSQL("SELECT month FROM nosuch");
    EXPECT_THROW_MSG(Query.Open(), EDatabaseError,
                     "Query1: cannot run the SQL on PostgreSQL " + At + ": relation \"nosuch\" does not exist");
    // A missing table is the SQL's fault, not the server's: not "unavailable".
    EXPECT_THROW_CHECK(Query.Open(), EDatabaseError, [](const EDatabaseError& E) {
        EXPECT_EQ(dynamic_cast<const EDatabaseUnavailable*>(&E), nullptr) << "unavailable";
    });
    SetSQL("SELECT nocolumn FROM sales");
    EXPECT_THROW_MSG_HAS(Query.Open(), EDatabaseError, At + ": column \"nocolumn\" does not exist");

    // What the message says, and that the password is not among it.
    auto SaysButHides = [](std::vector<std::string> Parts, std::string Secret) {
        return [=](const EDatabaseError& E) {
            const std::string M = E.what();
            for (const std::string& P : Parts) EXPECT_NE(M.find(P), std::string::npos) << M;
            EXPECT_EQ(M.find(Secret), std::string::npos) << M;
        };
    };
    SetSQL("SELECT month FROM sales");
    Query.SetConnectionString(Cluster->ConnectionString("sales", "wrong-Pw"));
    EXPECT_THROW_CHECK(Query.Open(), EDatabaseUnavailable,
                       SaysButHides({"Query1: cannot connect to PostgreSQL " + At + ": ",
                                     "password authentication failed for user \"plotvane\""},
                                    "wrong-Pw"));

    Query.SetConnectionString(Cluster->ConnectionString("nodb"));
    EXPECT_THROW_CHECK(
        Query.Open(), EDatabaseUnavailable,
        SaysButHides({"database \"nodb\" on 127.0.0.1:" + Port(), "database \"nodb\" does not exist"},
                     TPgCluster::UserPassword));

    // An unreadable string: libpq's complaint would quote the password.
    Query.SetConnectionString("host=127.0.0.1 password=se cret");
    EXPECT_THROW_MSG(Query.Open(), EDatabaseError,
                     "Query1: ConnectionString 'host=127.0.0.1 password=**** ****' cannot be read: "
                     "missing \"=\" after \"****\" in connection info string");
    Query.SetConnectionString("postgresql://plotvane:pa%zzss@127.0.0.1/sales");
    EXPECT_THROW_CHECK(Query.Open(), EDatabaseError,
                       SaysButHides({"postgresql://plotvane:****@127.0.0.1/sales"}, "pa%zzss"));

    // A bare word is a database name (here on the default socket, where
    // no server listens).
    Query.SetConnectionString("nosuchdb");
    EXPECT_THROW_MSG_HAS(Query.Open(), EDatabaseUnavailable,
                         "Query1: cannot connect to PostgreSQL database \"nosuchdb\" on ");

    EXPECT_THROW(Query.SetConnectTimeout(-1), ERangeError);
    EXPECT_THROW(Query.SetStatementTimeout(-5), ERangeError);
}

TEST_F(PgQueryTest, UnreachableServersAndSlowStatementsTimeOut) {
    // Nothing listens: refused at once, naming where it tried.
    const std::uint16_t Closed = pvtest::FreeLoopbackPort();
    Query.SetConnectionString("host=127.0.0.1 port=" + std::to_string(Closed) + " dbname=sales user=plotvane");
    SetSQL("SELECT 1");
    EXPECT_THROW_MSG_HAS(Query.Open(), EDatabaseUnavailable,
                         "Query1: cannot connect to PostgreSQL database \"sales\" on 127.0.0.1:" + std::to_string(Closed),
                         "Connection refused");

    // A port that takes the connection and never answers: ConnectTimeout.
    const int Silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    ASSERT_EQ(::bind(Silent, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    ASSERT_EQ(::listen(Silent, 4), 0);
    ASSERT_EQ(::getsockname(Silent, reinterpret_cast<sockaddr*>(&A), &Len), 0);
    Query.SetConnectionString("host=127.0.0.1 port=" + std::to_string(ntohs(A.sin_port)) + " dbname=sales");
    Query.SetConnectTimeout(2);
    const auto Started = std::chrono::steady_clock::now();
    EXPECT_THROW_MSG_HAS(Query.Open(), EDatabaseUnavailable, "timeout expired");
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    ::close(Silent);
    EXPECT_LT(Seconds, 20) << "the connect timeout did not end the wait";

    // The server cancels a statement that runs too long; the connection
    // stays good for the next one.
    Query.SetConnectionString(Cluster->ConnectionString());
    Query.SetStatementTimeout(200);
    SetSQL("SELECT month, revenue FROM sales WHERE pg_sleep(:s) IS NOT NULL");
    Query.GetParams()->SetText("s=0");
    Query.Open();
    Query.GetParams()->SetText("s=5");
    EXPECT_THROW_MSG(Query.Open(), EDatabaseUnavailable,
                     "Query1: the server cancelled the SQL (StatementTimeout = 200 ms) on PostgreSQL database \"sales\" "
                     "on 127.0.0.1:" + Port() + " as user \"plotvane\": canceling statement due to statement timeout");
    // A refresh that times out keeps the records and the connection.
    SetSQL("SELECT month FROM sales, (SELECT pg_sleep(d) FROM delay) AS slow WHERE region = 'EU'");
    Query.Open();
    Cluster->Exec("sales", "UPDATE delay SET d = 1");
    EXPECT_THROW(Query.Refresh(), EDatabaseUnavailable);
    Cluster->Exec("sales", "UPDATE delay SET d = 0");
    EXPECT_TRUE(Query.GetActive());
    EXPECT_TRUE(Query.Connected());
    EXPECT_EQ(Query.GetRecordCount(), 12);
    Query.Refresh();
}

TEST_F(PgQueryTest, AServerThatStopsAnsweringCostsADeadlineAndNoMore) {
    // A server that logs the client in and then says nothing more: the
    // session's setup gives up after ConnectTimeout.
    const int Listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    ASSERT_EQ(::bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    ASSERT_EQ(::listen(Listener, 4), 0);
    ASSERT_EQ(::getsockname(Listener, reinterpret_cast<sockaddr*>(&A), &Len), 0);
    std::thread Mute([Listener] {
        // Bounded, so that a client that never comes or never leaves
        // cannot hang the test.
        pollfd P{Listener, POLLIN, 0};
        if (::poll(&P, 1, 30000) != 1) return;
        const int S = ::accept(Listener, nullptr, nullptr);
        if (S < 0) return;
        timeval Timeout{30, 0};
        ::setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);
        // The startup message, then AuthenticationOk and ReadyForQuery;
        // whatever comes after is read and never answered.
        std::uint32_t Size = 0;
        std::string Startup(256, '\0');
        if (::recv(S, &Size, 4, MSG_WAITALL) == 4 && ntohl(Size) > 4 && ntohl(Size) <= 4 + Startup.size() &&
            ::recv(S, Startup.data(), ntohl(Size) - 4, MSG_WAITALL) > 0) {
            static const char Ok[] = {'R', 0, 0, 0, 8, 0, 0, 0, 0, 'Z', 0, 0, 0, 5, 'I'};
            ::send(S, Ok, sizeof Ok, MSG_NOSIGNAL);
            char Ignored[256];
            while (::recv(S, Ignored, sizeof Ignored, 0) > 0) {
            }
        }
        ::close(S);
    });
    Query.SetConnectionString("host=127.0.0.1 port=" + std::to_string(ntohs(A.sin_port)) +
                              " dbname=mute user=plotvane sslmode=disable gssencmode=disable");
    Query.SetConnectTimeout(2);
    SetSQL("SELECT 1");
    auto Started = std::chrono::steady_clock::now();
    auto Seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count(); };
    EXPECT_THROW_MSG(Query.Open(), EDatabaseUnavailable,
                     "Query1: cannot set up the session on PostgreSQL database \"mute\" on 127.0.0.1:" +
                         std::to_string(ntohs(A.sin_port)) +
                         " as user \"plotvane\": timeout expired: no answer within 2 s (ConnectTimeout)");
    EXPECT_LT(Seconds(), 2 + 20);
    Mute.join();
    ::close(Listener);
    EXPECT_FALSE(Query.Connected());

    // The real server stops while a connection is open: the statement's
    // wait ends a margin after StatementTimeout, the connection is dropped,
    // the records read last stay; the refresh after it tries a new
    // connection, which ConnectTimeout ends.
    struct TResumeAtEnd {
        TPgCluster& C;
        ~TResumeAtEnd() { C.Resume(); }
    } ResumeAtEnd{*Cluster};
    Query.SetConnectionString(Cluster->ConnectionString());
    Query.SetStatementTimeout(1000);
    SetSQL("SELECT month, revenue FROM sales\n  WHERE region = 'EU'");
    Query.Open();
    Cluster->Pause();
    const std::string At = "PostgreSQL database \"sales\" on 127.0.0.1:" + Port() + " as user \"plotvane\"";
    Started = std::chrono::steady_clock::now();
    EXPECT_THROW_MSG(Query.Refresh(), EDatabaseUnavailable,
                     "Query1: " + At + " did not answer the SQL within 3000 ms (StatementTimeout = 1000 ms + 2000 ms); "
                     "the connection is dropped. SQL: SELECT month, revenue FROM sales WHERE region = 'EU'");
    EXPECT_LT(Seconds(), 3 + 20);
    EXPECT_FALSE(Query.Connected());
    EXPECT_TRUE(Query.GetActive());
    EXPECT_EQ(Query.GetRecordCount(), 12);
    Started = std::chrono::steady_clock::now();
    EXPECT_THROW_MSG(Query.Refresh(), EDatabaseUnavailable,
                     "Query1: cannot connect to " + At + ": timeout expired: no answer within 2 s (ConnectTimeout)");
    EXPECT_LT(Seconds(), 2 + 20);

    Cluster->Resume();
    Query.Refresh();
    EXPECT_TRUE(Query.Connected());
    EXPECT_EQ(Query.GetRecordCount(), 12);
}

TEST_F(PgQueryTest, RefreshConnectsAgainAfterTheServerComesBack) {
    SetSQL("SELECT month, revenue FROM sales WHERE region = 'EU' ORDER BY month_no");
    Query.Open();
    // Restarted between two refreshes: the stale connection fails, a new
    // one answers, and the caller sees nothing.
    Cluster->Stop();
    Cluster->Start();
    Query.Refresh();
    EXPECT_EQ(Query.GetRecordCount(), 12);

    // Down: each refresh fails, naming where; the records read last stay.
    Cluster->Stop();
    EXPECT_THROW_MSG_HAS(Query.Refresh(), EDatabaseUnavailable, "PostgreSQL database \"sales\" on 127.0.0.1:" + Port());
    EXPECT_THROW_MSG_HAS(Query.Refresh(), EDatabaseUnavailable, "Query1: cannot connect to PostgreSQL");
    EXPECT_TRUE(Query.GetActive());
    EXPECT_FALSE(Query.Connected());
    EXPECT_EQ(Query.GetRecordCount(), 12);

    // Back: the next refresh connects by itself.
    Cluster->Start();
    Cluster->Exec("sales", "UPDATE sales SET revenue = 41 WHERE month = 'Jan' AND region = 'EU'");
    Query.Refresh();
    EXPECT_TRUE(Query.Connected());
    Query.First();
    EXPECT_EQ(Query.FieldByName("revenue").GetAsFloat(), 41);
    Cluster->Exec("sales", "UPDATE sales SET revenue = 7 WHERE month = 'Jan' AND region = 'EU'");
}

}  // namespace
}  // namespace pv
