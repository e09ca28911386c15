// quorvel-admin: makes installations, companies, years and the demo data set.
#include "admin/Demo.h"
#include "admin/DemoUsers.h"
#include "admin/Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

int usage()
{
    fprintf(stderr,
            "usage:\n"
            "  quorvel-admin init FOLDER                 new installation; the supervisor password is read\n"
            "                                            from the terminal or the first line of standard input\n"
            "  quorvel-admin password FOLDER             replace the supervisor password (read as for init)\n"
            "  quorvel-admin company FOLDER NAME FROM    add a company with its first financial year\n"
            "                                            (FROM: first day, yyyy-MM-dd; the year runs twelve months)\n"
            "  quorvel-admin year FOLDER COMPANY FROM    add a financial year to a company\n"
            "  quorvel-admin editpassword FOLDER COMPANY  set a company's edit and delete password (read as for init;\n"
            "                                            an empty line removes it)\n"
            "  quorvel-admin demo FOLDER [--scale N] [--password TEXT]\n"
            "                                            a ready demo installation with N stock documents\n");
    return 2;
}

QString readPassword(const char* prompt)
{
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        fprintf(stderr, "%s", prompt);
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        fprintf(stderr, "\n");
    }
    return line;
}

QDate parseDate(const QString& s)
{
    return QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString cmd = args.at(0);
    const QString folder = QDir(args.at(1)).absolutePath();
    try {
        if (cmd == QLatin1String("init") && args.size() == 2) {
            const QString pw = readPassword("Supervisor password: ");
            admin::CreateInstallation(folder, pw);
            printf("Installation made in %s\n", qPrintable(folder));
        } else if (cmd == QLatin1String("password") && args.size() == 2) {
            admin::SetSupervisorPassword(folder, readPassword("New supervisor password: "));
            printf("Supervisor password replaced.\n");
        } else if (cmd == QLatin1String("company") && args.size() == 4) {
            const QDate from = parseDate(args.at(3));
            if (!from.isValid())
                return usage();
            admin::CompanyInfo info;
            info.name = args.at(2);
            const int newId = admin::AddCompany(folder, info);
            const int oldId = admin::AddYear(folder, newId, from, from.addYears(1).addDays(-1));
            printf("Company %d with financial year %d made.\n", newId, oldId);
        } else if (cmd == QLatin1String("year") && args.size() == 4) {
            const QDate from = parseDate(args.at(3));
            if (!from.isValid())
                return usage();
            const int oldId = admin::AddYear(folder, args.at(2).toInt(), from, from.addYears(1).addDays(-1));
            printf("Financial year %d made.\n", oldId);
        } else if (cmd == QLatin1String("editpassword") && args.size() == 3) {
            admin::SetEdtDelPassword(folder, args.at(2).toInt(), readPassword("Edit and delete password: "));
            printf("Edit and delete password set.\n");
        } else if (cmd == QLatin1String("demo")) {
            admin::DemoOptions o;
            for (int i = 2; i < args.size(); ++i) {
                if (args.at(i) == QLatin1String("--scale") && i + 1 < args.size())
                    o.scale = args.at(++i).toInt();
                else if (args.at(i) == QLatin1String("--password") && i + 1 < args.size())
                    o.password = args.at(++i);
                else
                    return usage();
            }
            const auto r = admin::MakeDemo(folder, o);
            printf("Demo installation made in %s\n", qPrintable(folder));
            printf("  company %d, financial year %s to %s\n", r.newId, qPrintable(r.from.toString(QStringLiteral("dd-MM-yyyy"))),
                   qPrintable(r.to.toString(QStringLiteral("dd-MM-yyyy"))));
            printf("  %d products, %d documents, %lld posting lines\n", r.products, r.documents, r.postingLines);
            printf("  log in as \"su\" (the supervisor, every menu) with the password: %s\n", qPrintable(r.password));
            const auto& logins = admin::LastDemoLogins();
            for (const auto& u : logins.users)
                printf("  log in as \"%s\" (%s) with the password: %s\n", qPrintable(u.name), qPrintable(u.role),
                       qPrintable(u.password));
            printf("  edit and delete password of the company: %s\n", qPrintable(logins.editPassword));
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "quorvel-admin: %s\n", e.what());
        return 1;
    }
    return 0;
}
