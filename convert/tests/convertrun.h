#pragma once

// zeferon-convert run as a script runs it, for the convert tests: its exit
// status and what it printed.

#include "testutil.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Starts `program` in `folder`, without a display.
inline void startConvertProgram(QProcess &process, const QStringList &arguments, const std::filesystem::path &folder,
                                const QString &program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(testutil::shown(folder));
    process.start(program, arguments);
}

// How the started program ended, once it has (or had already).
inline Run finishedRun(QProcess &process)
{
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(120000);
    if (!ended || process.exitStatus() != QProcess::NormalExit)
        return {};
    const auto text = [](const QByteArray &bytes) {
        QString lines = QString::fromUtf8(bytes);
#ifdef _WIN32
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
        return lines;
    };
    return {process.exitCode(), text(process.readAllStandardOutput()), text(process.readAllStandardError())};
}

// Runs `program` (the built zeferon-convert unless told) in `folder`,
// without a display. Its output is UTF-8; on Windows its text streams end
// lines with CR LF, read here as LF.
inline Run convertProgram(const QStringList &arguments, const std::filesystem::path &folder,
                          const QString &program = QStringLiteral(ZEFERON_CONVERT))
{
    QProcess process;
    startConvertProgram(process, arguments, folder, program);
    return finishedRun(process);
}

inline QString usageError(const QString &message)
{
    return QStringLiteral("zeferon-convert: %1\nTry 'zeferon-convert --help'.\n").arg(message);
}
