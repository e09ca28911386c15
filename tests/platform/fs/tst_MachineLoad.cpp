// The process's share of the machine, which decides whether a run hands
// part of its work to a helper thread: the control groups' cpu quota as the
// system's files give it, and the processors the process may run on.
#include "platform/fs/MachineLoad.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <thread>

#include <sched.h>

using Files = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(Files)

namespace {

// The mount lines of the usual layouts, as /proc/self/mountinfo gives them.
const QByteArray kV2 = "36 25 0:31 / /sys/fs/cgroup rw,nosuid,nodev shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
const QByteArray kV1Cpu = "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:12 - cgroup cgroup rw,cpu,cpuacct\n";
const QByteArray kV1Memory = "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:15 - cgroup cgroup rw,memory\n";
const QByteArray kRoot = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

}  // namespace

class TestMachineLoad : public QObject {
    Q_OBJECT
private slots:
    // The least quota from the process's group up to its hierarchy's mount,
    // in either version of the groups; none where nothing sets one. With
    // eight cores, a helper thread runs wherever the quota leaves more than
    // one processor (1.5 included) and nowhere it leaves one or less.
    void quotaOfTheProcessGroups_data()
    {
        QTest::addColumn<QByteArray>("cgroup");
        QTest::addColumn<QByteArray>("mountinfo");
        QTest::addColumn<Files>("files");
        QTest::addColumn<double>("expected");   // -1: none
        QTest::addColumn<bool>("helper");       // on a machine of eight cores
        const QString v2 = QStringLiteral("/sys/fs/cgroup");
        const QString v1 = QStringLiteral("/sys/fs/cgroup/cpu,cpuacct");

        QTest::newRow("v2, no quota") << QByteArray("0::/user.slice/app\n") << kRoot + kV2
                                      << Files{{v2 + "/user.slice/app/cpu.max", "max 100000\n"}, {v2 + "/user.slice/cpu.max", "max 100000\n"}}
                                      << -1.0 << true;
        QTest::newRow("v2, the group's own") << QByteArray("0::/user.slice/app\n") << kRoot + kV2
                                             << Files{{v2 + "/user.slice/app/cpu.max", "150000 100000\n"}} << 1.5 << true;
        QTest::newRow("v2, a smaller one above") << QByteArray("0::/user.slice/app\n") << kRoot + kV2
                                                 << Files{{v2 + "/user.slice/app/cpu.max", "400000 100000\n"},
                                                          {v2 + "/user.slice/cpu.max", "200000 100000\n"}}
                                                 << 2.0 << true;
        QTest::newRow("v2, a group of its own namespace") << QByteArray("0::/\n") << kRoot + kV2
                                                          << Files{{v2 + "/cpu.max", "50000 100000\n"}} << 0.5 << false;
        QTest::newRow("v2, the container's group mounted as the root")
            << QByteArray("0::/docker/abc\n")
            << kRoot + "36 25 0:31 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
            << Files{{v2 + "/cpu.max", "300000 100000\n"}} << 3.0 << true;
        QTest::newRow("v2, a mount point with a space") << QByteArray("0::/g\n")
                                                        << kRoot + "36 25 0:31 / /cg\\040two rw - cgroup2 cgroup2 rw\n"
                                                        << Files{{"/cg two/g/cpu.max", "100000 100000\n"}} << 1.0 << false;
        QTest::newRow("v1, the cpu hierarchy") << QByteArray("5:memory:/x\n4:cpu,cpuacct:/grp\n0::/grp\n") << kRoot + kV1Memory + kV1Cpu
                                               << Files{{v1 + "/grp/cpu.cfs_quota_us", "250000\n"}, {v1 + "/grp/cpu.cfs_period_us", "100000\n"}}
                                               << 2.5 << true;
        QTest::newRow("v1, no quota") << QByteArray("4:cpu,cpuacct:/grp\n") << kRoot + kV1Cpu
                                      << Files{{v1 + "/grp/cpu.cfs_quota_us", "-1\n"}, {v1 + "/grp/cpu.cfs_period_us", "100000\n"}}
                                      << -1.0 << true;
        QTest::newRow("both versions: v1's cpu counts, v2 sets none")
            << QByteArray("4:cpu,cpuacct:/\n0::/\n") << kRoot + kV1Cpu + "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
            << Files{{v1 + "/cpu.cfs_quota_us", "100000\n"}, {v1 + "/cpu.cfs_period_us", "100000\n"}} << 1.0 << false;
        QTest::newRow("no hierarchy mounted") << QByteArray("0::/user.slice\n") << kRoot << Files{} << -1.0 << true;
        QTest::newRow("nothing readable") << QByteArray() << QByteArray() << Files{} << -1.0 << true;
    }
    void quotaOfTheProcessGroups()
    {
        QFETCH(QByteArray, cgroup);
        QFETCH(QByteArray, mountinfo);
        QFETCH(Files, files);
        QFETCH(double, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString path = root.path() + it.key();
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        QFETCH(bool, helper);
        const auto quota = fs::CpuQuotaFrom(cgroup, mountinfo, root.path());
        if (expected < 0)
            QVERIFY2(!quota, qPrintable(QString::number(quota.value_or(0))));
        else
            QCOMPARE(quota.value_or(-1), expected);
        QCOMPARE(fs::CoreToSpareAt(std::min(8.0, quota.value_or(8.0))), helper);
    }

    // Held to one processor, the process has no core to spare for a helper,
    // whatever the machine; given two or more (and no smaller quota), it has.
    void affinityDecidesTheHelper()
    {
        cpu_set_t all;
        CPU_ZERO(&all);
        QVERIFY(sched_getaffinity(0, sizeof all, &all) == 0);
        QList<int> cpus;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all))
                cpus << c;
        // The affinity asked for is the calling thread's: a thread of its own.
        auto heldTo = [](const QList<int>& allowed) {
            struct {
                int cores = 0;
                double share = 0;
                bool spare = true;
            } seen;
            std::thread([&] {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int c : allowed)
                    CPU_SET(c, &set);
                if (sched_setaffinity(0, sizeof set, &set) == 0) {
                    seen.cores = fs::UsableCores();
                    seen.share = fs::ProcessorShare();
                    seen.spare = fs::CoreToSpare();
                }
            }).join();
            return seen;
        };
        const auto one = heldTo(cpus.mid(0, 1));
        QCOMPARE(one.cores, 1);
        QCOMPARE(one.share, 1.0);
        QVERIFY(!one.spare);
        if (cpus.size() < 2 || fs::CpuQuota().value_or(2) < 2)
            QSKIP("the process may not use two processors here");
        const auto two = heldTo(cpus.mid(0, 2));
        QCOMPARE(two.cores, 2);
        QCOMPARE(two.share, 2.0);
        QVERIFY(two.spare);
    }
};

QV_TEST_MAIN(TestMachineLoad)
#include "tst_MachineLoad.moc"
