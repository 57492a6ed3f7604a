// The release check behind tools/check-release.sh: one real update run of the updater core
// against the installation in the working directory (the script's scratch copy), printing
// every rejected statement with its database and SQLite's message, and the error count.
// The updater's own error-log lines (refused lines, paths, signatures) go to standard output
// as they come.
//
//   quendix_check_release BASE_URL CA_FILE [PUBLIC_KEY]   exit 0 only for the count 0
//   quendix_check_release --schema                        the tables a statement meets
#include <QuendixUpdater/run/updater.h>

#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

constexpr int usageExitCode = 64;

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
        !QDir().mkdir(QStringLiteral("dbs")))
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
    quendix::HttpsSettings https;
    QFile authority(caFile);
    if (!authority.open(QIODevice::ReadOnly)) {
        print(QStringLiteral("cannot read the CA file ") + caFile);
        return 1;
    }
    https.caCertificates = authority.readAll();
    quendix::Updater updater(baseUrl, https, quendix::ReleaseTrust::fromPublicKeyText(publicKey));
    updater.setRejectionObserver(
        [](const QString& database, const QString& statement, const QString& reason) {
            print(QStringLiteral("rejected in ") + database + QStringLiteral(": ") + statement);
            print(QStringLiteral("  SQLite: ") + reason);
        });
    int count = -1;
    QObject::connect(&updater, &quendix::Updater::update_finished,
                     [&count](int errors) { count = errors; });
    updater.update();
    if (const auto& taken = updater.executable_transfer())  // the form this installation takes
        print(QStringLiteral("Quendix.exe from %1: %2 bytes")
                  .arg(taken->repositoryPath)
                  .arg(taken->bytes));
    print(QStringLiteral("count: %1").arg(count));
    return count == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--schema")})
        return printSchema();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fputs("usage: quendix_check_release BASE_URL CA_FILE [PUBLIC_KEY] | --schema\n",
                   stderr);
        return usageExitCode;
    }
    return checkRelease(arguments[0], arguments[1], arguments.value(2));
}
