#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include "data/Connection.h"
#include "data/DatabaseLocation.h"
#include "maintenance/DatabaseFiles.h"
#include "maintenance/frmNetworkSettings.h"
#include "shell/Settings.h"
#include "support/TestWorld.h"

// The stored database password belongs to the location it was saved for, and
// only an administrator changes the password of the shared file.
namespace {

// A throw-away database server on 127.0.0.1 that asks every client for its
// password in clear text and writes down what it is given.
class PasswordListener
{
public:
    PasswordListener()
    {
        std::promise<quint16> ready;
        std::future<quint16> port = ready.get_future();
        m_thread = std::thread([this, &ready] { run(ready); });
        m_port = port.get();
    }
    ~PasswordListener()
    {
        m_stop = true;
        m_thread.join();
    }

    QString address() const
    {
        // Neither encryption nor channel binding: only the program keeps the
        // password back.
        return QStringLiteral("postgresql://desk@127.0.0.1:%1/practice?sslmode=disable&"
                              "channel_binding=disable")
            .arg(m_port);
    }
    int clients() const { return m_clients; }
    QStringList passwords() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passwords;
    }

private:
    static bool read(QTcpSocket &socket, qint64 size, QByteArray &out)
    {
        while (socket.bytesAvailable() < size) {
            if (!socket.waitForReadyRead(5000))
                return false;
        }
        out = socket.read(size);
        return true;
    }

    static QByteArray int32(qint32 value)
    {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    }

    void serve(QTcpSocket &socket)
    {
        ++m_clients;
        QByteArray head;
        QByteArray body;
        for (;;) {
            if (!read(socket, 4, head)
                || !read(socket, qFromBigEndian<qint32>(head.constData()) - 4, body))
                return;
            const qint32 code = qFromBigEndian<qint32>(body.constData());
            // An offer of TLS or GSS encryption: declined.
            if (code != 80877103 && code != 80877104)
                break;
            socket.write("N");
            socket.waitForBytesWritten(5000);
        }
        socket.write(QByteArray("R") + int32(8) + int32(3)); // AuthenticationCleartextPassword
        socket.waitForBytesWritten(5000);
        QByteArray type;
        if (read(socket, 1, type) && read(socket, 4, head)
            && read(socket, qFromBigEndian<qint32>(head.constData()) - 4, body) && type == "p") {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_passwords << QString::fromUtf8(body.left(body.indexOf('\0')));
        }
        const QByteArray fields = QByteArray("SFATAL") + '\0' + "C28P01" + '\0'
            + "Mpassword authentication failed for user \"desk\"" + '\0' + '\0';
        socket.write(QByteArray("E") + int32(4 + fields.size()) + fields);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromHost();
    }

    void run(std::promise<quint16> &ready)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        ready.set_value(server.serverPort());
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            serve(*socket);
        }
    }

    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_clients{0};
    mutable std::mutex m_mutex;
    QStringList m_passwords;
};

// The world's file, encrypted with the password it is stored with.
void encryptWorld(TestWorld &w, const QString &password)
{
    w.db().Close();
    DatabaseFiles::changePassword(w.ctx().databaseFile(), QString(), password);
    w.ctx().settings().SaveSetting(SettingKeys::DatabasePassword, password);
    w.db().Open(w.ctx().databaseFile(), password);
}

frmNetworkSettings &openSettings(TestWorld &w)
{
    auto &win = w.ctx().window<frmNetworkSettings>();
    win.hide();
    win.show();
    return win;
}

} // namespace

TEST(NetworkSettings, TheStoredPasswordIsNeverShownAndStaysWithItsFile)
{
    TestWorld w;
    encryptWorld(w, QStringLiteral("stored pw"));
    const QString original = w.ctx().databaseFile();
    auto &win = openSettings(w);
    EXPECT_TRUE(win.txtPassword->text().isEmpty());
    EXPECT_FALSE(win.chkNoPassword->isChecked());
    for (const QLineEdit *box : win.findChildren<QLineEdit *>())
        EXPECT_FALSE(box->text().contains(QStringLiteral("stored pw")));

    // Left empty for the same file: the stored password is kept.
    win.cmdSave->click();
    EXPECT_FALSE(win.isVisible());
    EXPECT_EQ(w.ctx().databasePassword(), QStringLiteral("stored pw"));
    EXPECT_EQ(w.db().State(), 1);

    // Left empty for another file: none.
    const QString other = w.path(QStringLiteral("other.mdb"));
    copyBlankDatabase(other);
    openSettings(w).txtDatabasefile->setText(other);
    win.cmdSave->click();
    EXPECT_EQ(w.ctx().databaseFile(), other);
    EXPECT_EQ(w.ctx().databasePassword(), QString());
    EXPECT_EQ(w.db().State(), 1);

    // Back to the encrypted file: its password must be typed again.
    openSettings(w).txtDatabasefile->setText(original);
    win.txtPassword->setText(QStringLiteral("stored pw"));
    win.cmdSave->click();
    EXPECT_EQ(w.ctx().databasePassword(), QStringLiteral("stored pw"));
    EXPECT_EQ(w.db().path(), original);
}

TEST(NetworkSettings, TheStoredPasswordNeverGoesToAnotherServer)
{
    TestWorld w;
    encryptWorld(w, QStringLiteral("s3cret-stored"));
    const QString original = w.ctx().databaseFile();
    PasswordListener listener;

    // Nothing typed: the new location gets no password at all; it does not
    // let us in, so the old location and its password stay.
    auto &win = openSettings(w);
    win.txtDatabasefile->setText(listener.address());
    win.cmdSave->click();
    EXPECT_GE(listener.clients(), 1);
    EXPECT_EQ(listener.passwords(), QStringList());
    EXPECT_TRUE(win.isVisible());
    ASSERT_FALSE(w.prompter().boxes.empty());
    EXPECT_TRUE(w.prompter().last().text.contains(QStringLiteral("asks for the password")))
        << w.prompter().last().text.toStdString();
    EXPECT_EQ(w.ctx().databaseFile(), original);
    EXPECT_EQ(w.ctx().databasePassword(), QStringLiteral("s3cret-stored"));

    // What is typed now is what goes there.
    win.txtPassword->setText(QStringLiteral("typed now"));
    win.cmdSave->click();
    EXPECT_EQ(listener.passwords(), QStringList{QStringLiteral("typed now")});
    EXPECT_EQ(w.ctx().databaseFile(), original);
    EXPECT_EQ(w.ctx().databasePassword(), QStringLiteral("s3cret-stored"));
}

TEST(NetworkSettings, ALocationIsTheSameOnlyInEveryParameter)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"postgresql://desk@db.example:5432/practice", "postgresql://desk@db.example:5432/practice",
         true},
        {"postgresql://desk@db.example/practice", "postgres://desk@db.example/practice", true},
        {"postgresql://desk@db.example:5432/practice",
         "postgresql://desk@db.example:5432/practice?hostaddr=192.0.2.7", false},
        {"postgresql://desk@db.example/practice?sslmode=verify-full",
         "postgresql://desk@db.example/practice?sslmode=disable", false},
        {"postgresql://desk@db.example/practice", "postgresql://desk@db.example:5432/practice",
         false},
        {"postgresql://desk@db.example/practice", "postgresql://other@db.example/practice", false},
        {"postgresql://desk@db.example/practice", "postgresql://desk@db.example/other", false},
        {"postgresql://desk@db.example/practice", "/srv/practice", false},
        {"/srv/share/dbData.mdb", "/srv/share/../share/dbData.mdb", true},
        {"/srv/share/dbData.mdb", "/srv/other/dbData.mdb", false},
        {"postgresql://[broken", "postgresql://[broken", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sameDatabaseLocation(QLatin1String(c.a), QLatin1String(c.b)), c.same);
    }
}

TEST(NetworkSettings, AnAddressWithAPasswordInItIsRefused)
{
    TestWorld w;
    const QString original = w.ctx().databaseFile();
    for (const char *address : {"postgresql://desk:secret@127.0.0.1/practice",
                                "postgresql://desk@127.0.0.1/practice?password=secret"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(addressHoldsPassword(QLatin1String(address)));
        w.prompter().clear();
        auto &win = openSettings(w);
        win.txtDatabasefile->setText(QLatin1String(address));
        win.cmdSave->click();
        EXPECT_EQ(w.prompter().texts(),
                  QStringList{"Put the password in the Password box, not in the address."});
        EXPECT_TRUE(win.isVisible());
        EXPECT_EQ(w.ctx().databaseFile(), original);
    }
    EXPECT_FALSE(addressHoldsPassword(QStringLiteral("postgresql://desk@127.0.0.1/practice")));
}

TEST(NetworkSettings, OnlyASignedInAdministratorChangesTheFilesPassword)
{
    struct Case
    {
        const char *who; // "" = at the login window, nobody signed in
        bool noPassword; // "No password" instead of a new one
        bool changed;
    };
    const Case cases[] = {
        {"", false, false},
        {"", true, false},
        {"Staff", false, false},
        {"Staff", true, false},
        {"Administrator", false, true},
        {"Administrator", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(*c.who ? c.who : "login window")
                     + (c.noPassword ? ", no password" : ", new password"));
        TestWorld w;
        encryptWorld(w, QStringLiteral("old pw"));
        if (*c.who)
            w.signIn(1, QStringLiteral("Anna"), QLatin1String(c.who));
        const QString file = w.ctx().databaseFile();
        auto &win = openSettings(w);
        if (c.noPassword)
            win.chkNoPassword->setChecked(true);
        else
            win.txtPassword->setText(QStringLiteral("new pw"));
        w.prompter().answers.push_back(MsgAnswer::Yes);
        win.cmdSave->click();
        const QString now = c.noPassword ? QString() : QStringLiteral("new pw");
        if (c.changed) {
            EXPECT_FALSE(win.isVisible());
            EXPECT_TRUE(databaseOpens(file, now));
            EXPECT_EQ(w.ctx().databasePassword(), now);
            EXPECT_EQ(w.scalar(QStringLiteral("select UserName || '/' || Changes from AuditTrail "
                                              "where Action = 'Password'"))
                          .toString(),
                      c.noPassword ? QStringLiteral("Anna/Database password: removed")
                                   : QStringLiteral("Anna/Database password: changed"));
        } else {
            EXPECT_EQ(w.prompter().texts(),
                      QStringList{"Only an administrator can change the database password."});
            EXPECT_EQ(w.prompter().last().title, QStringLiteral("Administrator Required"));
            EXPECT_EQ(w.prompter().last().icon, MsgIcon::Exclamation);
            EXPECT_TRUE(databaseOpens(file, QStringLiteral("old pw")));
            EXPECT_EQ(w.ctx().databasePassword(), QStringLiteral("old pw"));
            EXPECT_EQ(w.db().State(), 1);
        }
    }
}
