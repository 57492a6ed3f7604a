// The release check behind tools/check-release.sh: one real update run of the updater core
// against the installation in the working directory (the script's scratch copy), reported on
// standard error: the updater's error-log lines, the release author's mistakes in their own
// words, every rejected statement with its database, on success what the run did, and the
// error count. Standard output goes to the copy's logs/error.log, as in the update
// application.
//
//   quendix_check_release BASE_URL CA_FILE [PUBLIC_KEY]   exit 0 only for the count 0
//   quendix_check_release --schema                        the tables a statement meets
#include "release_check.h"

#include <QuendixUpdater/log/qt_message_log.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/update/installation_layout.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Outside the update run, which writes Qt's messages to the log: Qt's messages go to the report
// as Qt would print them, but for the warning that the update application's log leaves out too
// (Qt Network's diagnostic of a reply ended twice, which says nothing about the release).
void reportQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && !quendix::qtMessageLine(type, context, message))
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

void print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The CREATE statements as the data store leaves them in a new file, in creation order.
bool printSchemaOf(const char* file, const char* heading)
{
    sqlite3* db = nullptr;
    bool read = sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* query = nullptr;
    read = read && sqlite3_prepare_v2(db,
                                      "SELECT sql FROM sqlite_schema WHERE type = 'table' AND "
                                      "name NOT LIKE 'sqlite_%' ORDER BY rowid",
                                      -1, &query, nullptr) == SQLITE_OK;
    if (read) {
        print(QString::fromUtf8(heading));
        while (sqlite3_step(query) == SQLITE_ROW)
            print(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))) +
                  u';');
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return read;
}

int printSchema()
{
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path()) ||
        !QDir().mkdir(QString::fromLatin1(quendix::databaseFolderName)))
        return 1;
    {
        quendix::mainDB registry;
        quendix::schoolYearDB schoolYear(QStringLiteral("schema"));
    }
    const bool printed =
        printSchemaOf("dbs/main_db.sql", "-- registry: dbs/main_db.sql (sql_command_main)") &&
        printSchemaOf("dbs/schema.sql",
                      "-- every school year: dbs/<id>.sql (sql_command_school_year)");
    QDir::setCurrent(QDir::tempPath());
    return printed ? 0 : 1;
}

int checkRelease(const QString& baseUrl, const QString& caFile, const QString& publicKey)
{
    QFile authority(caFile);
    if (!authority.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the CA file %s\n", qUtf8Printable(caFile));
        return quendix::ReleaseCheck::WrongArguments;
    }
    return quendix::ReleaseCheck(stderr).run(baseUrl, authority.readAll(), publicKey);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(reportQtMessage);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--schema")})
        return printSchema();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fputs("usage: quendix_check_release BASE_URL CA_FILE [PUBLIC_KEY] | --schema\n",
                   stderr);
        return quendix::ReleaseCheck::WrongArguments;
    }
    return checkRelease(arguments[0], arguments[1], arguments.value(2));
}
