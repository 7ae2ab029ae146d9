#pragma once
// Runs a program to its end the way the probe's parent runs a child: arguments, standard
// input written and closed, standard output read until the program closes it. Returns how
// long that took from the spawn, or a negative time when the program could not be started
// or did not end with status 0 or `expectedStatus`.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace kelvra::bench {

struct ProgramRun {
    double milliseconds = -1;
    QByteArray output;
};

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QByteArray& input, int expectedStatus = 0);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

} // namespace kelvra::bench
