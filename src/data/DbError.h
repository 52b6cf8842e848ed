#pragma once

#include <stdexcept>

#include <QString>

// The text with every password it may hold, in a server address
// (postgresql://user:password@host) or as password=..., shown as ***.
QString hidePasswords(const QString &text);

// One exception type for every database failure: a number and a description,
// which the error box shows and start-up inspects. No password reaches
// either: an address inside the description is shown without it.
class DbError : public std::runtime_error
{
public:
    DbError(int number, const QString &description)
        : std::runtime_error(hidePasswords(description).toStdString()), m_number(number),
          m_description(hidePasswords(description))
    {
    }

    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// The number of the failure a save meets when the database was replaced at
// another workstation (a restore, a new password) since it was opened: the
// connection has reopened the new file, and the save wrote nothing.
constexpr int kDatabaseReplacedError = 3197;

inline QString databaseBusyText()
{
    return QStringLiteral("The database is busy: another workstation is writing to it. Please "
                          "try again.");
}

inline QString databaseReplacedText()
{
    return QStringLiteral("The database was replaced at another workstation. Your changes were "
                          "not saved; press Save again.");
}
