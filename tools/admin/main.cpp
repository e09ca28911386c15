// quorvel-admin: makes installations, companies, years and the demo data set.
#include "admin/Demo.h"
#include "admin/DemoUsers.h"
#include "admin/Installation.h"
#include "engine/StockSum.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <termios.h>
#include <unistd.h>

namespace {

// Prints to standard error, so standard output carries results only. It returns the status 2
// itself, which lets main write "return usage()" wherever the words on the command line fit no
// command.
int usage()
{
    fprintf(stderr,
            "usage:\n"
            "  quorvel-admin init FOLDER                 new installation; the supervisor password is read\n"
            "                                            from the terminal or the first line of standard input\n"
            "  quorvel-admin init FOLDER --server DATABASE [--host HOST] [--port N] [--user NAME]\n"
            "                                            the same on a PostgreSQL server: FOLDER keeps the settings\n"
            "                                            naming it, each database file becomes a schema of DATABASE;\n"
            "                                            the server's password comes from ~/.pgpass (or PGPASSFILE)\n"
            "  quorvel-admin password FOLDER             replace the supervisor password (read as for init)\n"
            "  quorvel-admin company FOLDER NAME FROM    add a company with its first financial year\n"
            "                                            (FROM: first day, yyyy-MM-dd; the year ends the day before\n"
            "                                            the same date a year later)\n"
            "  quorvel-admin year FOLDER COMPANY FROM    add a financial year to a company\n"
            "  quorvel-admin editpassword FOLDER COMPANY  set a company's edit and delete password (read as for init;\n"
            "                                            an empty line removes it)\n"
            "  quorvel-admin demo FOLDER [--scale N] [--password TEXT] [--server DATABASE [--host ...]]\n"
            "                                            a ready demo installation with N stock documents\n"
            "  quorvel-admin stockcheck FOLDER YEAR [--rebuild]\n"
            "                                            compare the stock summary of financial year YEAR with its\n"
            "                                            postings (status 1 when they differ); --rebuild recomputes it\n");
    return 2;
}

// The demo writes its documents statement after statement. On files each
// statement that sums a posting into the stock summary ends by freeing
// SQLite's temporary tree, and the C library gave the freed top of the heap
// back to the system every time (a system call that, on a machine of several
// processors, flushes every one's page tables) only to ask for it again at
// the next statement: a fifth to a third of the tool's processor time at a
// million posting lines. The tool keeps up to 64 MB of freed memory instead.
void keepFreedHeap()
{
#ifdef __GLIBC__
    // The value is in bytes, 67108864 of them. Setting it by hand also stops glibc from adjusting
    // this threshold by itself while the program runs. With another C library the function does
    // nothing.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

// A line of input, or of the command line, must be UTF-8: anything else
// would be stored changed.
bool decodeUtf8(const QByteArray& bytes, QString* out)
{
    // Stateless makes a sequence cut short at the end count as an error instead of being held back
    // for a next call: a lone byte C3 is refused, while C3 A9 gives one letter.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *out = dec.decode(bytes);
    // The output has been filled even when this returns false, with replacement characters for the
    // bad bytes, so callers must test the result before using the text.
    return !dec.hasError();
}

// Input refused before anything is done; status 2 like a usage error.
struct Refused {
    QString message;
};

// Reads one line from standard input, byte by byte, and throws Refused when it is not UTF-8. The
// end of the input ends the line too, so empty input gives an empty text; no length is demanded
// here.
QString readPassword(const char* prompt)
{
    // With piped input there is no echo to turn off and no prompt is shown, so a script can feed
    // the password on the first line.
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        fprintf(stderr, "%s", prompt);
        tcgetattr(STDIN_FILENO, &old);
        // The changed settings go into a copy, because the old ones are needed untouched for
        // putting the terminal back. Only the echo is cleared; editing the line with backspace
        // still works.
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QByteArray line;
    // The character is kept as an int so that EOF stays distinct from a byte of value 255.
    for (int c = getchar(); c != EOF && c != '\n'; c = getchar())
        line += char(c);
    // A line ending in CR LF leaves its CR here, which would otherwise become part of the
    // password. One is dropped at most.
    if (line.endsWith('\r'))
        line.chop(1);
    if (tty) {
        // The echo comes back before the text is decoded, since the decoding below can leave by an
        // exception. The line feed follows because the user's Enter was not shown.
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        fprintf(stderr, "\n");
    }
    QString text;
    if (!decodeUtf8(line, &text))
        throw Refused{QStringLiteral("The password is not UTF-8 text.")};
    return text;
}

QDate parseDate(const QString& s)
{
    // A day that the calendar lacks fails as well as a wrong form: 2023-02-30 gives an invalid
    // date and is refused.
    const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw Refused{QStringLiteral("'%1' is not a date of the form yyyy-MM-dd.").arg(s)};
    return d;
}

// Takes a whole number of at least min and throws Refused otherwise; "what" names the argument in
// the message.
int parseNumber(const QString& s, int min, const QString& what)
{
    bool ok = false;
    // The flag is needed because a failed conversion returns 0, which --scale accepts as a number.
    // It is also false for a value too large for an int, such as 3000000000.
    const int n = s.toInt(&ok);
    // The user's text is filled in last, so a "%2" typed in it is not taken for a placeholder of
    // the message.
    if (!ok || n < min)
        throw Refused{QStringLiteral("%1 must be a whole number of at least %2, not '%3'.").arg(what).arg(min).arg(s)};
    return n;
}

}  // namespace

// "--server DATABASE [--host HOST] [--port N] [--user NAME]" from args[*i] on;
// leaves *i after the last option it took.
bool parseServer(const QStringList& args, int* i, db::InstallationBackend* b)
{
    // Without --server at this place, or without a word after it, both *i and *b stay as they
    // were.
    if (*i + 1 >= args.size() || args.at(*i) != QLatin1String("--server"))
        return false;
    b->server = true;
    b->address.database = args.at(*i + 1);
    *i += 2;
    // Options are taken in pairs, in whatever order, and a repeated one overwrites the earlier
    // value. An option with no word after it, or an unknown one, is left at *i for the caller to
    // judge: both callers then end in the usage text.
    while (*i + 1 < args.size()) {
        const QString& opt = args.at(*i);
        if (opt == QLatin1String("--host"))
            b->address.host = args.at(*i + 1);
        else if (opt == QLatin1String("--port"))
            b->address.port = parseNumber(args.at(*i + 1), 1, QStringLiteral("--port"));
        else if (opt == QLatin1String("--user"))
            b->address.user = args.at(*i + 1);
        else
            break;
        *i += 2;
    }
    return true;
}

// Picks the command by its name together with the number of words, so a missing or surplus word
// falls through to the usage text. The status is 0 when done, 2 for wrong usage or refused input,
// and 1 for other failures, an argument that is not UTF-8, or a stock summary that differs.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The arguments are decoded from the raw bytes of argv, because the list Qt offers is already
    // converted and would no longer show which bytes were bad.
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        QString arg;
        if (!decodeUtf8(QByteArray(argv[i]), &arg)) {
            fprintf(stderr, "quorvel-admin: argument %d is not UTF-8 text.\n", i);
            return 1;
        }
        args << arg;
    }
    // Every command takes a folder as its second word, so args.at(1) below is valid for all of
    // them.
    if (args.size() < 2)
        return usage();
    const QString cmd = args.at(0);
    const QString folder = QDir(args.at(1)).absolutePath();
    try {
        if (cmd == QLatin1String("init") && args.size() == 2) {
            // The password is read before the installation is begun, so a refused one leaves
            // nothing behind.
            const QString pw = readPassword("Supervisor password: ");
            admin::CreateInstallation(folder, pw);
            printf("Installation made in %s\n", qPrintable(folder));
        } else if (cmd == QLatin1String("init") && args.size() >= 4 && args.at(2) == QLatin1String("--server")) {
            db::InstallationBackend b;
            // Parsing starts at --server and must use up every word. For "init F --server D --port
            // 5432" i goes from 2 to 4 to 6, the size of the list; a word left over means wrong
            // usage.
            int i = 2;
            if (!parseServer(args, &i, &b) || i != args.size())
                return usage();
            const QString pw = readPassword("Supervisor password: ");
            admin::CreateInstallation(folder, pw, b);
            printf("Installation made in %s\n", qPrintable(folder));
        } else if (cmd == QLatin1String("password") && args.size() == 2) {
            admin::SetSupervisorPassword(folder, readPassword("New supervisor password: "));
            printf("Supervisor password replaced.\n");
        } else if (cmd == QLatin1String("company") && args.size() == 4) {
            const QDate from = parseDate(args.at(3));
            admin::CompanyInfo info;
            info.name = args.at(2);
            // The company is kept only with its first year.
            const QDate to = admin::YearEnd(from);
            admin::CheckYearDates(from, to);   // refused before anything is written
            const int newId = admin::AddCompany(folder, info);
            const int oldId = admin::AddYear(folder, newId, from, to);
            printf("Company %d with financial year %d made.\n", newId, oldId);
        } else if (cmd == QLatin1String("year") && args.size() == 4) {
            const int newId = parseNumber(args.at(2), 1, QStringLiteral("COMPANY"));
            const QDate from = parseDate(args.at(3));
            const int oldId = admin::AddYear(folder, newId, from, admin::YearEnd(from));
            printf("Financial year %d made.\n", oldId);
        } else if (cmd == QLatin1String("editpassword") && args.size() == 3) {
            const int newId = parseNumber(args.at(2), 1, QStringLiteral("COMPANY"));
            admin::SetEdtDelPassword(folder, newId, readPassword("Edit and delete password: "));
            printf("Edit and delete password set.\n");
        } else if (cmd == QLatin1String("stockcheck") && (args.size() == 3 || (args.size() == 4 && args.at(3) == QLatin1String("--rebuild")))) {
            const int oldId = parseNumber(args.at(2), 1, QStringLiteral("YEAR"));
            auto year = admin::OpenYearDb(folder, oldId);
            auto report = [](const stocksum::CheckResult& r) {
                printf("  %lld summary rows over %lld posting lines, %lld differences\n", r.rows, r.postingLines, r.differences);
                for (const QString& s : r.samples)
                    printf("    %s\n", qPrintable(s));
            };
            // The first check runs and is reported with --rebuild too, so the output shows what
            // was wrong before the rebuild.
            stocksum::CheckResult r = stocksum::check(year);
            printf("Stock summary of financial year %d: %s\n", oldId, r.ok() ? "equals the postings" : "DIFFERS from the postings");
            report(r);
            if (args.size() == 4) {
                stocksum::rebuild(year);
                // The second check replaces the first result, and the status below goes by it: a
                // summary that differed but was rebuilt correctly ends with 0.
                r = stocksum::check(year);
                printf("Rebuilt from the postings: %s\n", r.ok() ? "equals the postings" : "still differs");
                report(r);
            }
            if (!r.ok())
                return 1;
        } else if (cmd == QLatin1String("demo")) {
            admin::DemoOptions o;
            db::InstallationBackend server;
            for (int i = 2; i < args.size(); ++i) {
                if (args.at(i) == QLatin1String("--server")) {
                    if (!parseServer(args, &i, &server))
                        return usage();
                    // parseServer leaves i on the next unread word and the loop is about to add
                    // one. In "demo F --server D --scale 5" it returns with i at 4, this makes it
                    // 3, and the loop arrives at --scale again.
                    --i;
                } else if (args.at(i) == QLatin1String("--scale") && i + 1 < args.size())
                    o.scale = parseNumber(args.at(++i), 0, QStringLiteral("--scale"));
                else if (args.at(i) == QLatin1String("--password") && i + 1 < args.size())
                    o.password = args.at(++i);
                else
                    return usage();
            }
            // The demo's folder names the server before anything is made; a
            // failed demo takes the settings (and the folder it made) away again.
            const QString ini = folder + QStringLiteral("/Installation.ini");
            // Must be asked before mkpath, which would make the answer true every time. The
            // clean-up after a failure depends on it.
            const bool folderExisted = QFileInfo::exists(folder);
            if (server.server) {
                // exists() follows a link and says false when its target is missing, so the link
                // itself is asked about as well. This refusal is also why the clean-up may remove
                // the settings file: it can only be the one written below.
                if (QFileInfo::exists(ini) || QFileInfo(ini).isSymLink())
                    throw Refused{QStringLiteral("%1 already has installation settings.").arg(folder)};
                QDir().mkpath(folder);
                db::writeInstallationBackend(folder, server);
            }
            admin::DemoResult r;
            // Comes before MakeDemo so that the setting covers the statements that write the
            // documents.
            keepFreedHeap();
            try {
                r = admin::MakeDemo(folder, o);
            } catch (...) {
                if (server.server) {
                    QFile::remove(ini);
                    // A folder that was there before keeps whatever else it holds; only one made
                    // by this run is removed whole.
                    if (!folderExisted)
                        QDir(folder).removeRecursively();
                }
                // The same exception goes on to the handlers at the end of main, which print the
                // message and choose the status.
                throw;
            }
            printf("Demo installation made in %s\n", qPrintable(folder));
            printf("  company %d, financial year %s to %s\n", r.newId, qPrintable(r.from.toString(QStringLiteral("dd-MM-yyyy"))),
                   qPrintable(r.to.toString(QStringLiteral("dd-MM-yyyy"))));
            printf("  %d products, %d documents, %lld posting lines\n", r.products, r.documents, r.postingLines);
            printf("  log in as \"su\" (the supervisor, every menu) with the password: %s\n", qPrintable(r.password));
            // The logins are fetched after MakeDemo has returned, so a failed demo prints no
            // passwords.
            const auto& logins = admin::LastDemoLogins();
            for (const auto& u : logins.users)
                printf("  log in as \"%s\" (%s) with the password: %s\n", qPrintable(u.name), qPrintable(u.role),
                       qPrintable(u.password));
            printf("  edit and delete password of the company: %s\n", qPrintable(logins.editPassword));
        } else {
            return usage();
        }
    } catch (const Refused& r) {
        fprintf(stderr, "quorvel-admin: %s\n", qPrintable(r.message));
        return 2;
    } catch (const db::DbError& e) {
        fprintf(stderr, "quorvel-admin: %s\n", qPrintable(e.description()));
        return 1;
    } catch (const std::exception& e) {
        fprintf(stderr, "quorvel-admin: %s\n", e.what());
        return 1;
    }
    return 0;
}
