#pragma once
// CupsFixture: a print server of the test's own. It starts cupsd on a private
// configuration folder listening only on a local socket there (never the
// system's server, its printers or its files), adds cups-pdf queues to it, and
// finds the PDF files that cups-pdf writes. cups-pdf writes where its system
// configuration says (for root, "${HOME}/PDF" on Debian), so the fixture looks
// there for the files of its jobs and removes them when it stops.
//
// cups-pdf runs only under a root cupsd: start() answers false, with the
// reason, only when cupsd cannot run here at all.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

class CupsFixture {
public:
    CupsFixture() = default;
    CupsFixture(const CupsFixture&) = delete;
    CupsFixture& operator=(const CupsFixture&) = delete;
    ~CupsFixture() { stop(); }

    QString socketPath() const { return m_dir.filePath(QStringLiteral("cups.sock")); }

    // Starts cupsd and waits until it answers. False with `why` when it cannot start.
    bool start(QString* why) {
        if (geteuid() != 0) {
            *why = QStringLiteral("cupsd with the cups-pdf backend runs only as root");
            return false;
        }
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin"});
        if (cupsd.isEmpty()) {
            *why = QStringLiteral("cupsd is not installed (package cups-daemon)");
            return false;
        }
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        // The filters run as the print user: the folders must be open to it.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther);
        for (const char* sub : {"spool/tmp", "cache", "state", "log", "ssl", "ppd"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        const QString d = m_dir.path();
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nServerKeychain %1/ssl\nServerBin /usr/lib/cups\n"
                             "DataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n"
                             "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                             "Printcap %1/printcap\nFileDevice No\n")
                  .arg(d));
        write(QStringLiteral("cupsd.conf"), QStringLiteral("LogLevel debug\nListen %1\nBrowsing No\nWebInterface No\n"
                                                           "DefaultAuthType None\n"
                                                           "<Location />\n  Order allow,deny\n  Allow all\n"
                                                           "</Location>\n<Policy default>\n  <Limit All>\n"
                                                           "    Order deny,allow\n  </Limit>\n</Policy>\n")
                                                .arg(socketPath()));
        m_process.setProgram(cupsd);
        m_process.setArguments({"-f", "-c", m_dir.filePath("cupsd.conf"), "-s", m_dir.filePath("cups-files.conf")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Should the test die before it stops the server, the server goes with it.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("cupsd did not start: %1").arg(m_process.errorString());
            return false;
        }
        // Ready once it answers on its socket.
        const bool up = QTest::qWaitFor(
            [this] {
                return m_process.state() != QProcess::Running || (QFile::exists(socketPath()) && schedulerAnswers());
            },
            30000);
        for (const QString& folder : outputFolders()) {
            if (!QFileInfo::exists(folder))
                m_madeFolders << folder; // cups-pdf will make it: removed again when left empty
        }
        if (!up || m_process.state() != QProcess::Running) {
            *why = QStringLiteral("cupsd did not start: %1 %2")
                       .arg(QString::fromLocal8Bit(m_process.readAll()).trimmed(), errorLogTail());
            stop();
            return false;
        }
        return true;
    }

    // Adds an enabled cups-pdf queue whose printer-make-and-model is `model`.
    // An empty text on success, else what went wrong.
    QString addQueue(const QString& queue, const QString& model) {
        QFile source(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"));
        if (!source.open(QIODevice::ReadOnly))
            return QStringLiteral("the cups-pdf driver is missing (package printer-driver-cups-pdf)");
        QString ppd = QString::fromLatin1(source.readAll());
        ppd.replace(QRegularExpression(QStringLiteral("^\\*NickName:.*$"), QRegularExpression::MultilineOption),
                    QStringLiteral("*NickName: \"%1\"").arg(model));
        ppd.replace(QRegularExpression(QStringLiteral("^\\*ShortNickName:.*$"), QRegularExpression::MultilineOption),
                    QStringLiteral("*ShortNickName: \"%1\"").arg(model.left(31)));
        ppd.replace(QRegularExpression(QStringLiteral("^\\*ModelName:.*$"), QRegularExpression::MultilineOption),
                    QStringLiteral("*ModelName: \"%1\"").arg(model));
        const QString ppdName = queue + QStringLiteral(".source.ppd");
        write(ppdName, ppd);
        QString output;
        if (!run(QStringLiteral("lpadmin"),
                 {"-h", socketPath(), "-p", queue, "-E", "-v", "cups-pdf:/", "-P", m_dir.filePath(ppdName)}, &output))
            return QStringLiteral("lpadmin failed: %1 %2").arg(output, errorLogTail());
        return {};
    }

    bool removeQueue(const QString& queue) { return run(QStringLiteral("lpadmin"), {"-h", socketPath(), "-x", queue}); }
    bool setAccepting(const QString& queue, bool accepting) {
        return run(accepting ? QStringLiteral("cupsaccept") : QStringLiteral("cupsreject"),
                   {"-h", socketPath(), queue});
    }

    // The folders cups-pdf writes into for jobs of this user, as its configuration says.
    QStringList outputFolders() const {
        QString out = QStringLiteral("/var/spool/cups-pdf/${USER}"); // its built-in default
        QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
        if (conf.open(QIODevice::ReadOnly)) {
            QTextStream in(&conf);
            while (!in.atEnd()) {
                const QString line = in.readLine().trimmed();
                if (line.startsWith(QLatin1String("Out ")))
                    out = line.mid(4).trimmed();
            }
        }
        const passwd* pw = getpwuid(geteuid());
        const QString home = pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath();
        const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
        out.replace(QLatin1String("${HOME}"), home).replace(QLatin1String("${USER}"), user);
        return {out, QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")};
    }

    // Waits for a PDF written by cups-pdf since `since` whose text holds `token`,
    // and answers its path (the fixture removes it when it stops); empty after the deadline.
    QString waitForPdf(const QDateTime& since, const QString& token, int deadlineMs) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& folder : outputFolders()) {
                    const QFileInfoList files = QDir(folder).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time);
                    for (const QFileInfo& f : files) {
                        if (f.lastModified() < since.addSecs(-2) || m_written.contains(f.absoluteFilePath()))
                            continue;
                        if (textOf(f.absoluteFilePath()).contains(token)) {
                            found = f.absoluteFilePath();
                            m_written << found;
                            return true;
                        }
                    }
                }
                return false;
            },
            deadlineMs);
        return found;
    }

    // Waits for the next PDF that cups-pdf finishes writing since `since`, whatever
    // its text (the print server's filters may turn embedded fonts into shapes
    // that no longer read back), and answers its path; empty after the deadline.
    QString waitForNextPdf(const QDateTime& since, int deadlineMs) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& folder : outputFolders()) {
                    const QFileInfoList files = QDir(folder).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time);
                    for (const QFileInfo& f : files) {
                        if (f.lastModified() < since.addSecs(-2) || m_written.contains(f.absoluteFilePath()))
                            continue;
                        if (info(f.absoluteFilePath()).contains(QLatin1String("Page size:"))) {
                            found = f.absoluteFilePath();
                            m_written << found;
                            return true;
                        }
                    }
                }
                return false;
            },
            deadlineMs);
        return found;
    }

    // What pdfinfo says of a PDF; empty when it cannot read it (not finished yet).
    static QString info(const QString& pdf) {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static QString textOf(const QString& pdf) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {"-q", pdf, "-"});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString errorLogTail() const {
        QFile f(m_dir.filePath("log/error_log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        return QString::fromLocal8Bit(all.right(3000));
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        for (const QString& path : std::as_const(m_written))
            QFile::remove(path);
        m_written.clear();
        for (const QString& folder : std::as_const(m_madeFolders))
            QDir().rmdir(folder); // only when left empty
        m_madeFolders.clear();
    }

private:
    bool schedulerAnswers() const {
        QString output;
        return run(QStringLiteral("lpstat"), {"-h", socketPath(), "-r"}, &output) &&
               !output.contains(QLatin1String("not running"));
    }

    void write(const QString& name, const QString& text) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }

    bool run(const QString& program, const QStringList& args, QString* output = nullptr) const {
        // The administration tools sit in sbin, which a root shell's PATH may lack.
        QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
        if (path.isEmpty()) {
            if (output)
                *output = program + QStringLiteral(" is not installed (package cups-client)");
            return false;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(path, args);
        const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return ok;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_written;
    QStringList m_madeFolders;
};
