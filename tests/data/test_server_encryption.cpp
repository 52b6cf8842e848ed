#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/PgEngine.h"
#include "data/Recordset.h"
#include "support/OwnServer.h"
#include "support/TestWorld.h"

namespace {

// Whether the server sees this connection encrypted.
bool encrypted(Connection &db)
{
    Recordset rs;
    rs.Open(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"), db,
            adOpenStatic, adLockReadOnly);
    return rs.RecordCount() == 1 && rs.Value(0).toInt() == 1;
}

QString port()
{
    return qEnvironmentVariable("MEDLANTIS_TEST_PG_PORT");
}

// What connecting to the address says, and the title its box takes.
struct Said
{
    QString text;
    QString title;
};

Said problemOf(const QString &uri, const QString &password)
{
    Said said;
    said.text = serverProblem(uri, password, true, &said.title);
    return said;
}

// The server reads a changed configuration a moment after it is told to.
Said problemOnceReloaded(const QString &uri, const QString &password, const QString &expected)
{
    QDeadlineTimer deadline(10000);
    Said said = problemOf(uri, password);
    while (!said.text.contains(expected) && !deadline.hasExpired()) {
        QThread::msleep(100);
        said = problemOf(uri, password);
    }
    return said;
}

} // namespace

TEST(ServerEncryption, TcpAddressesAreEncryptedUnlessTheySaySoAndSocketsKeepLibpqsDefaults)
{
    if (!testServerUnavailable().isEmpty())
        GTEST_SKIP() << testServerUnavailable().toStdString();
    const QString user = qEnvironmentVariable("MEDLANTIS_TEST_PG_USER");
    const QString cert = qEnvironmentVariable("MEDLANTIS_TEST_PG_CERT");
    struct Case
    {
        QString uri;
        bool ssl;
    };
    const Case cases[] = {
        // What the program does by itself: TLS, the sign-in bound to it.
        {testServerUri(QStringLiteral("postgres")), true},
        // The practice's own certificate authority, the name checked too.
        {QStringLiteral("postgresql://%1@127.0.0.1:%2/postgres?sslmode=verify-full&sslrootcert=%3")
             .arg(user, port(), cert),
         true},
        // A Unix socket never leaves the machine.
        {QStringLiteral("postgresql://%1@%2:%3/postgres")
             .arg(user,
                  QString::fromLatin1(QUrl::toPercentEncoding(
                      qEnvironmentVariable("MEDLANTIS_TEST_PG_SOCKET"))),
                  port()),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        Connection db;
        db.Open(c.uri, testServerPassword());
        EXPECT_EQ(encrypted(db), c.ssl);
    }
}

TEST(ServerEncryption, AnAddressThatCannotBeEncryptedAsItAsksSaysWhyInWords)
{
    if (!testServerUnavailable().isEmpty())
        GTEST_SKIP() << testServerUnavailable().toStdString();
    const QString base = testServerUri(QStringLiteral("postgres"));
    struct Case
    {
        QString uri;
        QString says;
    };
    const Case cases[] = {
        {base + QStringLiteral("?sslmode=sometimes"),
         QStringLiteral("sets sslmode to \"sometimes\", which is not one of its values (disable")},
        {base + QStringLiteral("?sslmode=verify-full&sslrootcert=/no/such/practice-ca.crt"),
         QStringLiteral("The file \"/no/such/practice-ca.crt\" that the database address names")},
        // A server whose certificate is for another name than the address's.
        {QStringLiteral("postgresql://%1@elsewhere.invalid:%2/postgres?hostaddr=127.0.0.1&"
                        "sslmode=verify-full&sslrootcert=%3")
             .arg(qEnvironmentVariable("MEDLANTIS_TEST_PG_USER"), port(),
                  qEnvironmentVariable("MEDLANTIS_TEST_PG_CERT")),
         QStringLiteral("may not be the practice's server")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        const Said said = problemOf(c.uri, testServerPassword());
        EXPECT_TRUE(said.text.contains(c.says)) << said.text.toStdString();
        EXPECT_EQ(said.title.toStdString(), "Database Server");
    }
}

TEST(ServerEncryption, AServerWithoutTlsOrWithoutScramIsNamedAndCanBeChosenOnPurpose)
{
    if (!testServerUnavailable().isEmpty())
        GTEST_SKIP() << testServerUnavailable().toStdString();
    OwnServer server;
    ASSERT_TRUE(server.ok());
    const QString socket = QStringLiteral("postgresql://medlantis@%1:%2/postgres")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(
                                        server.socketFolder())),
                                    server.port());
    PgEngine admin(socket, server.password());

    // TLS, but a password check that cannot be bound to it.
    QFile hba(server.dataFolder() + QStringLiteral("/pg_hba.conf"));
    ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hba.write("local all all scram-sha-256\nhostssl all all 127.0.0.1/32 trust\n"
              "host all all 127.0.0.1/32 trust\n");
    hba.close();
    admin.executeRaw(QStringLiteral("select pg_reload_conf()"));
    Said said = problemOnceReloaded(server.uri(), server.password(),
                                    QStringLiteral("channel_binding"));
    EXPECT_EQ(said.text.toStdString(),
              "The server 127.0.0.1 does not bind its password check to the encrypted "
              "connection (channel_binding). Use scram-sha-256 for this workstation in its "
              "pg_hba.conf, or add ?channel_binding=disable to the address to connect "
              "without it.");
    EXPECT_EQ(said.title.toStdString(), "Database Server");

    // No TLS at all.
    admin.executeRaw(QStringLiteral("alter system set ssl = off"));
    admin.executeRaw(QStringLiteral("select pg_reload_conf()"));
    said = problemOnceReloaded(server.uri(), server.password(), QStringLiteral("encrypted"));
    EXPECT_EQ(said.text.toStdString(),
              "The server 127.0.0.1 does not offer an encrypted connection. Turn on ssl in its "
              "postgresql.conf, or add ?sslmode=disable to the address to connect without "
              "encryption.");
    EXPECT_EQ(said.title.toStdString(), "Database Server");

    // Chosen on purpose, the address connects as it says.
    Connection db;
    db.Open(server.uri() + QStringLiteral("?sslmode=disable"), server.password());
    EXPECT_FALSE(encrypted(db));
}

TEST(ServerEncryption, NoMessageShowsThePasswordOfAnAddress)
{
    const char *hidden[][2] = {
        {"postgresql://ann:S3cr%40t@server:5432/medlantis",
         "postgresql://ann:***@server:5432/medlantis"},
        {"could not connect to POSTGRES://ann:p@ss@word@server/db here",
         "could not connect to POSTGRES://ann:***@server/db here"},
        {"postgresql://server/db?sslmode=require&password=S3cr3t&user=ann",
         "postgresql://server/db?sslmode=require&password=***&user=ann"},
        {"host=server password='it\\'s \\\\ secret' dbname=db",
         "host=server password=*** dbname=db"},
        {"password authentication failed for user \"ann\"",
         "password authentication failed for user \"ann\""},
        {"postgresql://ann@server/db", "postgresql://ann@server/db"},
    };
    for (const auto &c : hidden)
        EXPECT_EQ(hidePasswords(QString::fromUtf8(c[0])).toStdString(), c[1]) << c[0];

    // A failure on the way keeps it out of the words the user sees.
    const QString uri = QStringLiteral("postgresql://ann:Lemon-7-Tree@127.0.0.1:1/medlantis"
                                       "?sslmode=sometimes");
    const QString text = serverProblem(uri, QString(), true);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("Lemon-7-Tree"))) << text.toStdString();
    try {
        Connection db;
        db.Open(QStringLiteral("postgresql://ann:Lemon-7-Tree@127.0.0.1:1/x?bogus=1"), QString());
        ADD_FAILURE() << "an address with an unknown setting connected";
    } catch (const DbError &e) {
        EXPECT_FALSE(e.description().contains(QStringLiteral("Lemon-7-Tree")))
            << e.description().toStdString();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("Lemon-7-Tree")));
    }
}

TEST(PracticeDatabaseScript, APasswordOfAnyCharactersReachesTheServerOnlyAsItsVerifier)
{
    if (!testServerUnavailable().isEmpty())
        GTEST_SKIP() << testServerUnavailable().toStdString();
    OwnServer server;
    ASSERT_TRUE(server.ok());
    const QString socket = QStringLiteral("postgresql://medlantis@%1:%2/postgres")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(
                                        server.socketFolder())),
                                    server.port());
    {
        PgEngine admin(socket, server.password());
        admin.executeRaw(QStringLiteral("alter system set log_statement = 'all'"));
        admin.executeRaw(QStringLiteral("select pg_reload_conf()"));
    }
    QThread::msleep(300);
    const auto runScript = [&](const QString &password) {
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), server.socketFolder());
        env.insert(QStringLiteral("PGPORT"), server.port());
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("medlantis"));
        env.insert(QStringLiteral("PGDATABASE"), QStringLiteral("postgres"));
        env.insert(QStringLiteral("PGPASSWORD"), server.password());
        env.insert(QStringLiteral("MEDLANTIS_DB_PASSWORD"), password);
        env.insert(QStringLiteral("MEDLANTIS_SCRAM_VERIFIER"),
                   QStringLiteral(MEDLANTIS_BINARY_DIR "/medlantis-scram-verifier"));
        env.insert(QStringLiteral("MEDLANTIS_SERVER_SCHEMA"),
                   QStringLiteral(MEDLANTIS_SERVER_SCHEMA));
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(MEDLANTIS_SOURCE_DIR "/tools/create-practice-database.sh"),
                      QStringLiteral("practice"), QStringLiteral("desk")});
        EXPECT_TRUE(script.waitForFinished(60000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        EXPECT_TRUE(script.readAllStandardOutput().contains("hostssl  practice  desk"));
    };
    const QString address =
        QStringLiteral("postgresql://desk@127.0.0.1:%1/practice").arg(server.port());
    // A dollar quote, both quotes, a backslash, a semicolon and a space.
    const QString first = QStringLiteral("ab$$; DROP ROLE medlantis; $$'\"\\ x");
    const QString second = QStringLiteral("\\'; $tag$ \\\\ \"second\"");
    runScript(first);
    {
        Connection db;
        db.Open(address, first);
        EXPECT_TRUE(encrypted(db));
    }
    runScript(second); // the role is there: its password changes
    EXPECT_THROW(PgEngine(address, first), DbError);
    EXPECT_NO_THROW(PgEngine(address, second));

    QFile log(server.socketFolder() + QStringLiteral("/server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(
        logged.contains(QStringLiteral("CREATE ROLE \"desk\" LOGIN PASSWORD 'SCRAM-SHA-256$")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("ALTER ROLE \"desk\"")));
    EXPECT_FALSE(logged.contains(first));
    EXPECT_FALSE(logged.contains(second));
    EXPECT_FALSE(logged.contains(QStringLiteral("DROP ROLE")));
}
