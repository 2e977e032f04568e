/*
 * Reads a process's output a line at a time into *seen until one line contains the wanted text,
 * and returns false once the process has ended or stays silent for twenty seconds.
 */
#include "process_lines.h"

#include <QByteArray>

bool WaitForLine(QProcess& p, const char* what, std::string* seen) {
    for (;;) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine();
            *seen += line.toStdString();
            if (line.contains(what)) return true;
        }
        if (p.state() == QProcess::NotRunning || !p.waitForReadyRead(20000)) {
            *seen += p.readAll().toStdString();
            return false;
        }
    }
}
