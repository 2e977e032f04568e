// A probe's output, read a line at a time, for the tests that start one.
#pragma once

#include <QProcess>

#include <string>

// Reads until a line containing `what` (true), or until the process ends or
// says nothing for 20 s (false). Each line read is added to `seen`.
bool WaitForLine(QProcess& p, const char* what, std::string* seen);
