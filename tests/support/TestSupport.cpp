#include "support/TestSupport.h"

#include <QTest>

MsgRecorder::MsgRecorder()
{
    m_previous = ui::setMsgBoxHandler([this](const ui::MsgRequest& r) {
        m_messages << r;
        if (!m_answers.isEmpty())
            return m_answers.dequeue();
        if (r.isQuestion())
            QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + r.text), __FILE__, __LINE__);
        return ui::defaultAnswer(r);
    });
}

MsgRecorder::~MsgRecorder() { ui::setMsgBoxHandler(m_previous); }

QString MsgRecorder::dump() const
{
    QStringList out;
    for (const auto& m : m_messages)
        out << QStringLiteral("[%1|%2] %3").arg(m.title).arg(m.style).arg(m.text);
    return out.join(QLatin1Char('\n'));
}

TestInstallation::TestInstallation(int scale, const QDate& yearStart)
{
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QString::fromLatin1(kPassword);
    o.yearStart = yearStart;
    m_demo = admin::MakeDemo(m_dir.path(), o);
    open();
}

TestInstallation::~TestInstallation()
{
    ResetContext();
    G.strAppPath.clear();
}

void TestInstallation::open()
{
    ResetContext();
    G.strAppPath = m_dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(m_demo.newId), qint16(m_demo.oldId), G.cnSys);
}

QString SourceTemplateDir() { return QStringLiteral(QV_SOURCE_DIR "/reports/templates"); }
